#include "services/pending_file.h"

#include "services/failure_reason.h"
#include "services/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tavrin {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw FileError(text.toStdString());
}

// The temporary files of pending files still open. An export still under
// way when the program ends never gets to remove its own: its thread ends
// with the process.
QMutex open_files_mutex;
QSet<QString>& open_files() {
    static QSet<QString> files;
    return files;
}

void forget_open_file(const QString& path) {
    const QMutexLocker lock(&open_files_mutex);
    open_files().remove(path);
}

// A kill during an export leaves its temporary file behind, under a name of
// the target's with a random part. Those of the same target that no export of
// this program is still writing are such remnants.
void remove_leftovers(const QString& folder, const QString& name_template) {
    const qsizetype random_at = name_template.lastIndexOf(QLatin1String("XXXXXX"));
    const QString before = name_template.left(random_at);
    const QString after = name_template.mid(random_at + 6);
    const QDir dir(folder);
    const QStringList candidates =
        dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    const QMutexLocker lock(&open_files_mutex);
    for (const QString& candidate : candidates) {
        if (candidate.size() != name_template.size() || !candidate.startsWith(before) ||
            !candidate.endsWith(after)) {
            continue;
        }
        const QString path = dir.filePath(candidate);
        if (!open_files().contains(path)) {
            QFile::remove(path);
        }
    }
}

} // namespace

void discard_pending_files() {
    const QMutexLocker lock(&open_files_mutex);
    for (const QString& path : std::as_const(open_files())) {
        QFile::remove(path);
    }
    open_files().clear();
}

PendingFile::PendingFile(const QString& target_path)
    : target_(QFileInfo(target_path).absoluteFilePath()) {
    const QFileInfo target(target_);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        fail(QStringLiteral("No existe la carpeta %1").arg(QDir::toNativeSeparators(folder)));
    }
    // Hidden, and named after the target, so that a file left by a crash
    // says what it was, and so that the next export of the same target finds
    // and removes it.
    const QString name = hidden_work_name(target.fileName(), QStringLiteral(".XXXXXX.part"));
    remove_leftovers(folder, name);
    QTemporaryFile file(folder + QLatin1Char('/') + name);
    file.setAutoRemove(false);
    errno = 0;
    if (!file.open()) {
        fail(QStringLiteral("No se puede escribir en la carpeta %1: %2")
                 .arg(QDir::toNativeSeparators(folder), failure_reason(file, errno)));
    }
    path_ = file.fileName();
    file.close();
    {
        const QMutexLocker lock(&open_files_mutex);
        open_files().insert(path_);
    }
    // A temporary file is private to its owner; the finished file gets the
    // permissions of the one it replaces, or those of any new file.
    const QFileDevice::Permissions permissions =
        target.exists()
            ? QFile::permissions(target_)
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(path_, permissions);
}

PendingFile::~PendingFile() {
    discard();
}

void PendingFile::commit() {
    if (!open_) {
        fail(QStringLiteral("El archivo temporal ya no existe"));
    }
    if (QFileInfo(path_).size() <= 0) {
        discard();
        fail(QStringLiteral("No se escribió nada en %1").arg(QDir::toNativeSeparators(target_)));
    }
    // On the disk before the name changes, as for every other file the
    // program writes: a crash after the rename finds the whole export.
    try {
        sync_file(path_);
    } catch (const FileError& error) {
        discard();
        fail(QStringLiteral("No se pudo escribir %1: %2")
                 .arg(QDir::toNativeSeparators(target_), QString::fromUtf8(error.what())));
    }
    // std::filesystem::rename replaces an existing target in one step on
    // every platform, where QFile::rename refuses to.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(path_.toStdU16String()),
                            std::filesystem::path(target_.toStdU16String()), error);
    if (error) {
        discard();
        fail(QStringLiteral("No se pudo reemplazar %1: %2")
                 .arg(QDir::toNativeSeparators(target_), failure_reason(error)));
    }
    forget_open_file(path_);
    open_ = false;
    sync_folder(QFileInfo(target_).absolutePath());
}

void PendingFile::discard() {
    if (open_) {
        QFile::remove(path_);
        forget_open_file(path_);
        open_ = false;
    }
}

} // namespace tavrin
