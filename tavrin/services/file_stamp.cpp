/*
 * Takes stamps of files and compares them later with the disk. A digest decides where the bytes
 * were read, and the modification time only where they were not.
 */
#include "services/file_stamp.h"

#include "services/text_file.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace tavrin {

namespace {

QByteArray digest_of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

FileStamp stamp_of_bytes(const QByteArray& bytes) {
    return FileStamp{bytes.size(), digest_of(bytes), {}};
}

FileStamp stamp_of_unread(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    return FileStamp{info.size(), {}, info.lastModified()};
}

FileStamp stamp_of_file(const QString& path, qint64 max_bytes) {
    // A read that throws FileError falls through to the size and time, as a file over the limit
    // does.
    if (QFileInfo(path).size() <= max_bytes) {
        try {
            return stamp_of_bytes(read_binary_file(path));
        } catch (const FileError&) {
        }
    }
    return stamp_of_unread(path);
}

FileChange compare_with_file(const FileStamp& stamp, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return FileChange::missing;
    }
    // The cheap test comes first and spares reading the file. A stamp that knows nothing has size
    // -1, so any existing file counts as changed.
    if (info.size() != stamp.size) {
        return FileChange::changed;
    }
    // Even zero bytes have a digest of 20 bytes, so an empty one means only that nothing was read.
    if (stamp.digest.isEmpty()) {
        return info.lastModified() == stamp.modified ? FileChange::unchanged : FileChange::changed;
    }
    try {
        return digest_of(read_binary_file(path)) == stamp.digest ? FileChange::unchanged
                                                                 : FileChange::changed;
    } catch (const FileError&) {
        // Bytes that could be read once and no longer can: something changed.
        return FileChange::changed;
    }
}

} // namespace tavrin
