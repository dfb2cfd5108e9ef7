/*
 * Turns the files of a workspace into page sections on several threads and hands them back in list
 * order. Workers take indices from one shared counter and fill the matching slots; as each thread
 * ends, a handler on the job's own thread counts down, and the last one either moves the slots
 * into the results or reports the first error. The path and ordering helpers are plain functions
 * that keep no state.
 */
#include "services/directory_render.h"

#include "services/markdown_renderer.h"
#include "services/text_file.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace tavrin {

namespace {

// Read by the workers without a lock, so a hook has to be set before a job starts.
std::function<void(const QString&)>& render_hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

void set_render_hook_for_testing(std::function<void(const QString& path)> hook) {
    render_hook() = std::move(hook);
}

QString directory_relative_path(const QString& root_dir, const QString& file_path) {
    // The listing gives paths below the root as they are: cut off the root
    // instead of asking QDir, which is slow across a hundred thousand files.
    const QString root = QDir::fromNativeSeparators(root_dir);
    const QString file = QDir::fromNativeSeparators(file_path);
    // With root "/w", "/w/a/b.md" gives "a/b.md", while "/work/b.md" fails the separator test at
    // index 2. Paths that cleanPath would change, such as those with "..", go to QDir below.
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')) && file.size() > root.size() + 1 &&
        file.startsWith(root) && file[root.size()] == QLatin1Char('/') &&
        QDir::cleanPath(file) == file && QDir::cleanPath(root) == root) {
        return QDir::toNativeSeparators(file.mid(root.size() + 1));
    }
    return QDir::toNativeSeparators(
        QDir(root_dir).relativeFilePath(QDir::fromNativeSeparators(file_path)));
}

QStringList apply_export_order(const QStringList& listed, const QStringList& saved_order) {
    if (saved_order.isEmpty()) {
        return listed;
    }
    // Listed a, b, c with saved c, x, c, a gives c, a, b: x is not listed, and the second c is
    // already removed.
    QSet<QString> present(listed.cbegin(), listed.cend());
    QStringList ordered;
    ordered.reserve(listed.size());
    for (const QString& path : saved_order) {
        // remove(): a path stored twice is placed once.
        if (present.remove(path)) {
            ordered << path;
        }
    }
    for (const QString& path : listed) {
        if (present.contains(path)) {
            ordered << path;
        }
    }
    return ordered;
}

DirectoryEntry render_directory_file(MarkdownRenderer& renderer, const QString& root_dir,
                                     const QString& file_path, const OpenTexts& open_texts) {
    // With no open texts the canonical path, which costs a disk lookup per file, is not asked for.
    const auto open = open_texts.isEmpty()
                          ? open_texts.cend()
                          : open_texts.constFind(QFileInfo(file_path).canonicalFilePath());
    const QString text = open != open_texts.cend() ? *open : read_text_file(file_path);
    const QString relative = QDir(root_dir).relativeFilePath(QDir::fromNativeSeparators(file_path));
    const QString folder = QFileInfo(relative).path();
    const QString body = page_body(renderer.render_html(text).html);
    return {QDir::toNativeSeparators(relative), rebase_relative_urls(body, folder)};
}

DirectoryRenderJob::DirectoryRenderJob(QString root_dir, QStringList files, OpenTexts open_texts,
                                       QObject* parent)
    : QObject(parent)
    , root_dir_(std::move(root_dir))
    , files_(std::move(files))
    , open_texts_(std::move(open_texts))
    , slots_(static_cast<std::size_t>(files_.size())) {}

DirectoryRenderJob::~DirectoryRenderJob() {
    // Without the cancel, the waits below would last until the workers had rendered the whole
    // list.
    cancel();
    for (QThread* thread : threads_) {
        thread->wait();
        delete thread;
    }
}

void DirectoryRenderJob::start(int threads) {
    if (threads <= 0) {
        // The converter parses one document at a time across the process;
        // more threads only overlap reading and the work around it.
        threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    }
    // An empty list still gets one thread, which finds nothing to claim and ends, so that finished
    // is emitted.
    threads = std::max(1, std::min(threads, static_cast<int>(files_.size())));
    threads_running_ = threads;
    for (int i = 0; i < threads; ++i) {
        QThread* thread = QThread::create([this] { work(); });
        // The signal comes from the ending thread and is queued to the job's thread, whose event
        // loop must run; threads_running_ therefore needs no lock.
        connect(thread, &QThread::finished, this, &DirectoryRenderJob::on_thread_ended);
        threads_.push_back(thread);
    }
    for (QThread* thread : threads_) {
        thread->start();
    }
}

void DirectoryRenderJob::cancel() {
    // Set before cancelled_: otherwise the workers could stop and on_thread_ended could still see
    // abandoned_ as false, then read slots that were never filled.
    abandoned_ = true;
    cancelled_ = true;
}

void DirectoryRenderJob::work() {
    MarkdownRenderer renderer;
    const int total = static_cast<int>(files_.size());
    while (!cancelled_) {
        // Indices are claimed in ascending order and a claimed file is always attempted, so every
        // file before a failing one has its outcome too, and the error reported does not depend on
        // thread timing.
        const int index = next_++;
        if (index >= total) {
            break;
        }
        Slot& slot = slots_[static_cast<std::size_t>(index)];
        if (render_hook()) {
            render_hook()(files_[index]);
        }
        try {
            slot.entry.emplace(render_directory_file(renderer, root_dir_, files_[index], open_texts_));
        } catch (const std::exception& e) {
            // Among hundreds of files the user needs to know which one.
            slot.error = directory_relative_path(root_dir_, files_[index]) + QStringLiteral(": ") +
                         QString::fromUtf8(e.what());
            cancelled_ = true;
            break;
        }
        // Held across the emission as well as the count, or another thread could report 4 before
        // this one reports 3.
        const QMutexLocker lock(&progress_mutex_);
        Q_EMIT progress(++done_, total);
    }
}

void DirectoryRenderJob::on_thread_ended() {
    if (--threads_running_ > 0 || abandoned_) {
        return;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.error) {
            error_ = slot.error;
            error_file_ = files_[static_cast<qsizetype>(i)];
            Q_EMIT finished();
            return;
        }
    }
    entries_.reserve(slots_.size());
    // With no error and no cancel every index was claimed and rendered, so each slot holds an
    // entry.
    for (Slot& slot : slots_) {
        entries_.push_back(std::move(*slot.entry));
    }
    slots_.clear();
    Q_EMIT finished();
}

} // namespace tavrin
