#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavrin {

// What the editor last read from or wrote to its file, kept to tell later
// whether another program has changed the file since. A watcher's notice can
// be missed (the watch ends when a save by rename replaces the file, and
// starts again only a moment later), so the file itself is compared.
struct FileStamp {
    // -1 when nothing is known.
    qint64 size = -1;
    // The SHA-1 of the bytes; empty when they were not read (a file too large
    // for the editor, or one that could not be read), and then the
    // modification time stands in for them.
    QByteArray digest;
    QDateTime modified;
};

// The stamp of bytes just read from or written to a file.
FileStamp stamp_of_bytes(const QByteArray& bytes);

// The stamp of a file whose bytes are not read: its size and modification
// time alone.
FileStamp stamp_of_unread(const QString& path);

// The stamp of the file as it is now: of its bytes when it is at most
// max_bytes long and can be read, of its size and time otherwise.
FileStamp stamp_of_file(const QString& path, qint64 max_bytes);

enum class FileChange { unchanged, changed, missing };

// Whether the file at path still holds what the stamp says. When the size is
// the same the bytes decide, not the time: a rewrite of the same length
// within the clock's step keeps the time, and touching a file changes it
// without changing a byte.
FileChange compare_with_file(const FileStamp& stamp, const QString& path);

} // namespace tavrin
