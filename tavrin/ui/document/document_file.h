#pragma once

#include "services/file_stamp.h"
#include "services/text_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QFileSystemWatcher;

namespace tavrin {

// Why the document's file cannot come into the editor. what() is the
// sentence an opening reports; kind() and reason() let a reload word it as a
// change found on the disk.
class ReadRefusal : public FileError {
public:
    enum class Kind {
        // Readable, but larger than the editor opens, or with a line longer
        // than it takes: reason() ends the sentence "El archivo …".
        refused,
        // Not a question of its text: a folder in its place, say.
        unreadable,
        // Bytes that are not UTF-8 text.
        not_text,
    };
    ReadRefusal(Kind kind, const QString& reason);
    Kind kind() const { return kind_; }
    const QString& reason() const { return reason_; }

private:
    Kind kind_;
    QString reason_;
};

// What a save wrote, or why it did not.
struct SaveOutcome {
    // The document was not written, and why; its old file is as it was.
    std::optional<QString> error;
    // Written, but without the backup beside it, and why.
    std::optional<QString> backup_error;
    QString backup_path;
};

// What the user is told when the file changed on disk into something the
// editor cannot take, and the editor keeps its text.
QString outside_change_warning(const QString& path, const ReadRefusal& refusal);

// One document's file on the disk: reading it with the editor's refusals,
// saving with a backup through the atomic writer, and watching it for what
// other programs do to it. The watcher's notice of a save of our own, or of
// a write that left the bytes as they were, changes nothing: the file itself
// is compared with what was last read from or written to it.
class DocumentFile : public QObject {
    Q_OBJECT

public:
    // watching_wanted says, whenever asked, whether outside changes are to
    // be noticed at all.
    DocumentFile(const QString& path, std::function<bool()> watching_wanted,
                 QObject* parent = nullptr);

    const QString& path() const { return path_; }
    // Follows a rename made elsewhere and watches the new path.
    void set_path(const QString& path);

    // The file's text. Refused before it is read when it is larger than the
    // editor opens, and after when a line is longer than it takes. What it
    // read, or the size and time of what it refused unread, is what later
    // looks compare the file with. Throws ReadRefusal.
    QString read();

    // Writes the text to path, putting the old bytes in a backup beside it
    // once the new ones are complete on disk. Once written, the document's
    // file is at path, watched, and the write counts as seen.
    SaveOutcome save(const QString& path, const QString& text);

    // Watches the path from now, or watches nothing when watching is not
    // wanted.
    void watch();
    // Watches again a moment from now and then looks at the file, for what
    // changed while nothing watched it.
    void rewatch_later();
    // The file as it is now counts as seen: an answer to a question about
    // one change covers every change made while the question was open.
    void take_as_seen();

    // A notice of the watcher about path.
    void take_notice(const QString& path);
    // The file was missing a moment ago; only one still missing now is gone.
    void check_still_there(const QString& path);

Q_SIGNALS:
    // Another program changed the file. The receiver handles it before the
    // signal returns (it may ask the user); later notices wait for the look
    // that follows instead of stacking questions.
    void changed_on_disk();
    // The file was deleted or renamed elsewhere.
    void vanished();

private:
    void rewatch_and_look();
    // Acts on a file that no longer holds what was last read or written.
    // False when it holds just that, and nothing was done.
    bool look_at_disk();

    QString path_;
    std::function<bool()> watching_wanted_;
    QFileSystemWatcher* watcher_ = nullptr;
    // What was last read from or written to path_.
    FileStamp disk_stamp_;
    // An outside change is being handled, maybe behind an open question.
    bool taking_change_ = false;
};

} // namespace tavrin
