#include "services/text_file.h"

#include "services/failure_reason.h"
#include "services/file_names.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <QWaitCondition>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrin {

namespace {

std::function<bool(const QString&)>& write_fault() {
    static std::function<bool(const QString&)> fault;
    return fault;
}

[[noreturn]] void fail(const QString& text) {
    throw FileError(text.toStdString());
}

// The file library reports some failures (a full disk found while flushing,
// say) as "Unknown error"; the system's own reason, taken at once from errno,
// tells the user what happened.
[[noreturn]] void fail_with_system_reason(const QFileDevice& file, int error_number) {
    fail(failure_reason(file, error_number));
}

constexpr QFileDevice::Permissions default_permissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

// The owner, group and other bits; Qt's "user" flags describe the running
// user's access and would set the owner's bits.
QFileDevice::Permissions mode_bits(QFileDevice::Permissions permissions) {
    return permissions & QFileDevice::Permissions(0x7077);
}

// The file a write to path lands in: links followed to their end, so that a
// link stays a link; a path that is no link, or a loop of links, is itself.
QString resolved_target(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.isSymLink() ? QFileInfo(path).absoluteFilePath() : info.absoluteFilePath();
}

// Writes to one file from two threads (a save and replace in files, say)
// take turns: they share the one temporary name.
class TargetLock {
public:
    explicit TargetLock(const QString& target)
        : target_(target) {
        QMutexLocker locker(&mutex());
        while (busy().contains(target_)) {
            released().wait(&mutex());
        }
        busy().insert(target_);
    }
    ~TargetLock() {
        QMutexLocker locker(&mutex());
        busy().remove(target_);
        released().wakeAll();
    }
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

private:
    // All three guarded by mutex().
    static QMutex& mutex() {
        static QMutex instance;
        return instance;
    }
    static QWaitCondition& released() {
        static QWaitCondition instance;
        return instance;
    }
    static QSet<QString>& busy() {
        static QSet<QString> instance;
        return instance;
    }

    const QString target_;
};

bool sync_to_disk(QFile& file) {
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Whether the open file still bears its name.
bool still_named(const QFile& file) {
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true; // an open file cannot be removed or replaced there
#else
    struct stat open_file {};
    struct stat named {};
    const QByteArray name = QFile::encodeName(file.fileName());
    return ::fstat(file.handle(), &open_file) == 0 && ::lstat(name.constData(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
#endif
}

} // namespace

QString decode_text(const QByteArray& bytes) {
    // UTF-8 text has no NUL; a file full of them (UTF-16 without its mark,
    // say) is not text, and would load as rows of invisible characters.
    if (bytes.contains('\0')) {
        fail(QStringLiteral("el contenido no es texto UTF-8 válido"));
    }
    // Stateless, so that a sequence cut off at the end counts as an error
    // instead of waiting for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fail(QStringLiteral("el contenido no es texto UTF-8 válido"));
    }
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

QByteArray read_binary_file(const QString& path) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error_number = errno;
        if (has_undecodable_name(path)) {
            fail(undecodable_name_reason());
        }
        fail_with_system_reason(file, error_number);
    }
    errno = 0;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail_with_system_reason(file, errno);
    }
    return bytes;
}

QString read_text_file(const QString& path) {
    return decode_text(read_binary_file(path));
}

void write_binary_file(const QString& path, const QByteArray& bytes, const WriteOptions& options) {
    // A link is written through: its target gets the new contents and the
    // link stays a link.
    if (!options.follow_links && QFileInfo(path).isSymLink()) {
        fail(QStringLiteral("es un enlace simbólico: no se escribe a través de él"));
    }
    const QString target =
        options.follow_links ? resolved_target(path) : QFileInfo(path).absoluteFilePath();
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isWritable()) {
        fail(QStringLiteral("el archivo no admite escritura"));
    }
    const QString temporary = temporary_path_for(target);
    const TargetLock lock(target);
    // Whatever is there is the remnant of a write to this file that was cut
    // short (by a crash or a kill): it never became the file, and goes. A
    // link planted under the name goes with it instead of being followed.
    QFile::remove(temporary);

    // Private to its owner from the first moment when the file is private;
    // never more open than the file it replaces.
    const QFileDevice::Permissions permissions = mode_bits(
        options.permissions ? *options.permissions
                            : (existing.exists() ? existing.permissions() : default_permissions));
    QFile file(temporary);
    // Unbuffered, so that a failure shows at the write that met it, with the
    // system's reason still in errno; a new file only, so that nothing that
    // appeared under the name meanwhile is written through.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   permissions)) {
        fail_with_system_reason(file, errno);
    }
    // The creation mask may have taken bits away that the old file had.
    if ((options.permissions || existing.exists()) &&
        mode_bits(file.permissions()) != permissions && !file.setPermissions(permissions)) {
        const int error_number = errno;
        file.remove();
        fail_with_system_reason(file, error_number);
    }
    const auto abandon = [&file](int error_number) {
        const QString reason = failure_reason(file, error_number);
        file.close();
        file.remove();
        fail(reason);
    };
    const qsizetype half = bytes.size() / 2;
    errno = 0;
    if (file.write(bytes.constData(), half) != half) {
        abandon(errno);
    }
    if (write_fault() && write_fault()(path)) {
        file.close();
        file.remove();
        fail(failure_reason(ENOSPC));
    }
    errno = 0;
    if (file.write(bytes.constData() + half, bytes.size() - half) != bytes.size() - half) {
        abandon(errno);
    }
    // On the disk before the name changes: a crash after the rename finds
    // the whole new contents, never an empty file.
    errno = 0;
    if (!sync_to_disk(file)) {
        abandon(errno);
    }
    if (options.before_commit) {
        try {
            options.before_commit();
        } catch (...) {
            file.close();
            file.remove();
            throw;
        }
    }
    // Another program writing the same file at the same moment has taken the
    // name over; renaming now would put its unfinished file in place.
    if (!still_named(file)) {
        file.close();
        fail(QStringLiteral("otro programa está escribiendo el mismo archivo"));
    }
    file.close();
    // std::filesystem::rename replaces an existing file in one step on every
    // platform, where QFile::rename refuses to.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error) {
        QFile::remove(temporary);
        fail(failure_reason(error));
    }
    sync_folder(existing.absolutePath());
}

void sync_folder(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
#else
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void sync_file(const QString& path) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadWrite) || !sync_to_disk(file)) {
        fail_with_system_reason(file, errno);
    }
}

QString temporary_path_for(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') +
           hidden_work_name(info.fileName(), QStringLiteral(".part"));
}

QString hidden_work_name(const QString& file_name, const QString& tail) {
    // The longest name most file systems take, in bytes.
    constexpr qsizetype max_name_bytes = 255;
    const QString whole = QLatin1Char('.') + file_name + tail;
    if (whole.toUtf8().size() <= max_name_bytes) {
        return whole;
    }
    const QString digest = QLatin1Char('~') + QString::fromLatin1(QCryptographicHash::hash(
                                                                      file_name.toUtf8(),
                                                                      QCryptographicHash::Sha1)
                                                                      .toHex()
                                                                      .left(12));
    const qsizetype room = max_name_bytes - 1 - (digest + tail).toUtf8().size();
    QString kept;
    qsizetype kept_bytes = 0;
    for (qsizetype i = 0; i < file_name.size();) {
        // A letter outside the basic plane is two UTF-16 units and stays whole.
        const qsizetype units = file_name.at(i).isHighSurrogate() && i + 1 < file_name.size() ? 2 : 1;
        const qsizetype bytes = file_name.mid(i, units).toUtf8().size();
        if (kept_bytes + bytes > room) {
            break;
        }
        kept += file_name.mid(i, units);
        kept_bytes += bytes;
        i += units;
    }
    return QLatin1Char('.') + kept + digest + tail;
}

QByteArray encode_text(const QString& text) {
#ifdef Q_OS_WIN
    QString native = text;
    native.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return native.toUtf8();
#else
    return text.toUtf8();
#endif
}

void write_text_file(const QString& path, const QString& text, const WriteOptions& options) {
    write_binary_file(path, encode_text(text), options);
}

void set_write_fault_for_testing(std::function<bool(const QString& path)> fault) {
    write_fault() = std::move(fault);
}

} // namespace tavrin
