#include "ui/document/document_file.h"

#include "services/autosave.h"
#include "services/text_stats.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace tavrin {

namespace {

// Long enough for a program that saves by deleting the file and writing it
// anew to have written it again.
constexpr int rewatch_ms = 200;

QString opening_sentence(ReadRefusal::Kind kind, const QString& reason) {
    return kind == ReadRefusal::Kind::refused ? QStringLiteral("El archivo %1").arg(reason)
                                              : reason;
}

} // namespace

ReadRefusal::ReadRefusal(Kind kind, const QString& reason)
    : FileError(opening_sentence(kind, reason).toStdString())
    , kind_(kind)
    , reason_(reason) {}

QString outside_change_warning(const QString& path, const ReadRefusal& refusal) {
    switch (refusal.kind()) {
    case ReadRefusal::Kind::refused:
        return QStringLiteral("El archivo cambió en disco y ya no se puede abrir:\n%1\n\nEl "
                              "archivo %2\n\nEl editor conserva su texto, marcado como no "
                              "guardado.")
            .arg(path, refusal.reason());
    case ReadRefusal::Kind::unreadable:
        return QStringLiteral("El archivo cambió en disco y ya no se puede leer:\n%1\n\n%2\n\n"
                              "El editor conserva su texto, marcado como no guardado.")
            .arg(path, refusal.reason());
    case ReadRefusal::Kind::not_text:
        break;
    }
    return QStringLiteral("El archivo cambió en disco y ya no se puede leer como texto UTF-8:\n%1"
                          "\n\n%2\n\nEl editor conserva su texto, marcado como no guardado. Si "
                          "lo guardas, el contenido actual del archivo quedará en la copia .bak.")
        .arg(path, refusal.reason());
}

DocumentFile::DocumentFile(const QString& path, std::function<bool()> watching_wanted,
                           QObject* parent)
    : QObject(parent)
    , path_(path)
    , watching_wanted_(std::move(watching_wanted))
    , watcher_(new QFileSystemWatcher(this)) {
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &DocumentFile::take_notice);
}

void DocumentFile::set_path(const QString& path) {
    path_ = path;
    watch();
}

QString DocumentFile::read() {
    // Refused before the text goes in: the text widget would freeze the
    // window for minutes over a giant file or laying out a giant line.
    if (const QString refusal = editor_size_refusal(QFileInfo(path_).size()); !refusal.isEmpty()) {
        disk_stamp_ = stamp_of_unread(path_);
        throw ReadRefusal(ReadRefusal::Kind::refused, refusal);
    }
    QByteArray bytes;
    try {
        bytes = read_binary_file(path_);
    } catch (const FileError& error) {
        disk_stamp_ = stamp_of_unread(path_);
        throw ReadRefusal(ReadRefusal::Kind::unreadable, QString::fromStdString(error.what()));
    }
    disk_stamp_ = stamp_of_bytes(bytes);
    QString text;
    try {
        text = decode_text(bytes);
    } catch (const FileError& error) {
        throw ReadRefusal(ReadRefusal::Kind::not_text, QString::fromStdString(error.what()));
    }
    if (const QString refusal = editor_refusal(text); !refusal.isEmpty()) {
        throw ReadRefusal(ReadRefusal::Kind::refused, refusal);
    }
    return text;
}

SaveOutcome DocumentFile::save(const QString& path, const QString& text) {
    SaveOutcome outcome;
    outcome.backup_path = path + QStringLiteral(".bak");
    try {
        const bool existed = QFileInfo(path).isFile();
        // The backup is made once the new text is complete on disk, just
        // before it replaces the file: on a nearly full disk the document
        // takes its room first, and the backup, best effort, goes without.
        // The backup copies the old bytes, whatever they are, with the
        // document's own permissions.
        const auto make_backup = [&] {
            if (!existed) {
                return;
            }
            try {
                write_binary_file(outcome.backup_path, read_binary_file(path),
                                  WriteOptions{.permissions = copy_permissions_for(path)});
            } catch (const FileError& error) {
                outcome.backup_error = QString::fromStdString(error.what());
            }
        };
        const QByteArray bytes = encode_text(text);
        write_binary_file(path, bytes, WriteOptions{.before_commit = make_backup});
        // The path and what was written go together, before a box's event
        // loop can weigh a notice about one against the other.
        if (path != path_) {
            set_path(path);
        }
        disk_stamp_ = stamp_of_bytes(bytes);
    } catch (const std::exception& error) {
        outcome.error = QString::fromStdString(error.what());
        outcome.backup_error.reset();
    }
    return outcome;
}

void DocumentFile::watch() {
    const QStringList watched = watcher_->files();
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    if (!watching_wanted_()) {
        return;
    }
    watcher_->addPath(path_);
}

void DocumentFile::rewatch_later() {
    QTimer::singleShot(rewatch_ms, this, &DocumentFile::rewatch_and_look);
}

void DocumentFile::rewatch_and_look() {
    watch();
    if (watching_wanted_() && !taking_change_) {
        look_at_disk();
    }
}

void DocumentFile::take_as_seen() {
    disk_stamp_ = stamp_of_file(path_, max_editor_bytes);
}

void DocumentFile::take_notice(const QString& path) {
    if (!watching_wanted_() || taking_change_) {
        return;
    }
    if (path != path_) {
        rewatch_later();
        return;
    }
    // The notice of our own save, or of a change that left the bytes as they
    // were, changes nothing; the watch may have ended with it all the same.
    if (!look_at_disk()) {
        rewatch_later();
    }
}

bool DocumentFile::look_at_disk() {
    switch (compare_with_file(disk_stamp_, path_)) {
    case FileChange::unchanged:
        return false;
    case FileChange::missing:
        // Some programs save by deleting the file and writing it anew: only a
        // file still missing a moment later counts as gone.
        QTimer::singleShot(rewatch_ms, this, [this, path = path_] { check_still_there(path); });
        return true;
    case FileChange::changed: {
        // Every path out watches again, and the look that follows takes in
        // whatever changed meanwhile.
        taking_change_ = true;
        const auto done = qScopeGuard([this] {
            taking_change_ = false;
            rewatch_later();
        });
        Q_EMIT changed_on_disk();
        return true;
    }
    }
    return false;
}

void DocumentFile::check_still_there(const QString& path) {
    if (path != path_) {
        return;
    }
    if (QFileInfo::exists(path_)) {
        watch();
        take_notice(path_);
        return;
    }
    Q_EMIT vanished();
}

} // namespace tavrin
