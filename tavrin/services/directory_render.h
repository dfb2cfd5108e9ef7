#pragma once

#include "services/directory_page.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tavrin {

class MarkdownRenderer;

// The file's path relative to the workspace folder, as the user sees it
// (native separators).
QString directory_relative_path(const QString& root_dir, const QString& file_path);

// The unsaved texts of open documents, by canonical path: an export takes
// what the user sees, not what the disk still holds.
using OpenTexts = QHash<QString, QString>;

// Reads one file of the workspace (strict UTF-8), or takes its text from
// open_texts, and renders it into its section of the combined page: the body
// of its rendered page, with its relative references rebased onto the
// workspace folder. Throws FileError.
DirectoryEntry render_directory_file(MarkdownRenderer& renderer, const QString& root_dir,
                                     const QString& file_path, const OpenTexts& open_texts = {});

// The rows of a workspace export in the order the user gave them last: the
// listed paths that saved_order holds, in its order, then the others (new
// files) in listed order. Both lists hold paths relative to the workspace.
QStringList apply_export_order(const QStringList& listed, const QStringList& saved_order);

// Test seam: the job's threads call it with each file's path before reading
// it.
void set_render_hook_for_testing(std::function<void(const QString& path)> hook);

// Renders the files of a workspace export on threads of their own, each with
// its own renderer, and keeps the files' order. The first file that cannot be
// read stops the job; nothing else is written or shown by it.
//
// Threads: the files, the root and the slots are set before the threads start;
// each slot is written by the one thread that claimed its index (next_) and
// read by the user-interface thread only after every thread has ended.
// cancelled_ is read by the threads before each claim. progress_mutex_ keeps
// the progress reports in the order of their counts.
class DirectoryRenderJob : public QObject {
    Q_OBJECT

public:
    DirectoryRenderJob(QString root_dir, QStringList files, OpenTexts open_texts = {},
                       QObject* parent = nullptr);
    // Cancels and waits for the file each thread has in hand.
    ~DirectoryRenderJob() override;

    // threads: 0 picks a number for this machine.
    void start(int threads = 0);
    // Safe from any thread; no finished report follows a cancel.
    void cancel();

    // After finished: the rendered files in order, or the error that stopped
    // the job.
    const std::vector<DirectoryEntry>& entries() const { return entries_; }
    const std::optional<QString>& error() const { return error_; }
    // The path, as given, of the file that stopped the job.
    const std::optional<QString>& error_file() const { return error_file_; }

Q_SIGNALS:
    // One emission per file, after it is rendered, with increasing counts.
    void progress(int done, int total);
    // Exactly one emission, once every thread has ended, unless cancelled.
    void finished();

private:
    void work();
    void on_thread_ended();

    struct Slot {
        std::optional<DirectoryEntry> entry;
        std::optional<QString> error;
    };

    const QString root_dir_;
    const QStringList files_;
    const OpenTexts open_texts_; // read by every thread, written by none
    std::vector<Slot> slots_;
    std::vector<QThread*> threads_;
    int threads_running_ = 0;
    std::atomic_int next_{0};
    std::atomic_bool cancelled_{false};
    std::atomic_bool abandoned_{false}; // cancelled by the caller, not by an error
    QMutex progress_mutex_;
    int done_ = 0; // guarded by progress_mutex_
    std::vector<DirectoryEntry> entries_;
    std::optional<QString> error_;
    std::optional<QString> error_file_;
};

} // namespace tavrin
