#include "services/autosave.h"

#include "services/text_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin {

QString resolved_native_path(const QString& path) {
    // Resolve the longest part of the path that exists, then append the rest.
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    QString existing = absolute;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing) {
            break;
        }
        missing.prepend(info.fileName());
        existing = parent;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) {
        resolved = existing;
    }
    for (const QString& part : missing) {
        resolved = QDir(resolved).filePath(part);
    }
    return QDir::toNativeSeparators(resolved);
}

QFileDevice::Permissions copy_permissions_for(const QString& document_path) {
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo info(document_path);
    if (!info.exists()) {
        return owner;
    }
    return info.permissions() | owner;
}

AutosaveService::AutosaveService()
    : AutosaveService(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                      QStringLiteral("/autosave")) {}

AutosaveService::AutosaveService(const QString& folder) : folder_(folder) {
    if (!QDir().mkpath(folder_)) {
        throw FileError(
            QStringLiteral("no se pudo crear la carpeta de autoguardado %1").arg(folder_).toStdString());
    }
    // The copies hold unsaved text of private documents too. Best effort: a
    // folder of another owner still works, as it did.
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString AutosaveService::autosave_path_for(const QString& file_path) const {
    const QByteArray digest = QCryptographicHash::hash(resolved_native_path(file_path).toUtf8(),
                                                       QCryptographicHash::Sha1);
    return QDir(folder_).filePath(QString::fromLatin1(digest.toHex()) + QStringLiteral(".txt"));
}

std::optional<QString> AutosaveService::read_autosave(const QString& file_path) const {
    const QString path = autosave_path_for(file_path);
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    try {
        return read_text_file(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

void AutosaveService::write_autosave(const QString& file_path, const QString& text) const {
    // A folder removed while the program runs is made again.
    if (!QFileInfo(folder_).isDir() && QDir().mkpath(folder_)) {
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
    }
    write_text_file(autosave_path_for(file_path), text,
                    WriteOptions{.permissions = copy_permissions_for(file_path)});
}

void AutosaveService::clear_autosave(const QString& file_path) const {
    QFile::remove(autosave_path_for(file_path));
}

} // namespace tavrin
