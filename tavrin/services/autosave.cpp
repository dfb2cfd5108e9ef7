#include "services/autosave.h"

#include "services/file_paths.h"
#include "services/text_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin {

namespace {

// The side file that records which document a copy belongs to.
QString side_path_for(const QString& copy_path) {
    QString side = copy_path;
    side.chop(QStringLiteral(".txt").size());
    return side + QStringLiteral(".path");
}

} // namespace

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
    const QString copy_path = autosave_path_for(file_path);
    // Before the copy, so that a new copy never stands without its path. Best
    // effort: without it the copy still comes back when its document opens.
    const QString side = side_path_for(copy_path);
    try {
        // The copy's name is a digest of the document's path, so a side file
        // already there names this document: no need to read it at every tick.
        if (!QFileInfo::exists(side)) {
            write_text_file(
                side, resolved_native_path(file_path),
                WriteOptions{.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner});
        }
    } catch (const FileError&) {
    }
    write_text_file(copy_path, text, WriteOptions{.permissions = copy_permissions_for(file_path)});
}

void AutosaveService::clear_autosave(const QString& file_path) const {
    const QString copy_path = autosave_path_for(file_path);
    QFile::remove(copy_path);
    QFile::remove(side_path_for(copy_path));
}

std::vector<AutosaveCopy> AutosaveService::copies() const {
    std::vector<AutosaveCopy> result;
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        const QString copy_path = dir.filePath(name);
        try {
            const QString document = read_text_file(side_path_for(copy_path));
            if (!document.isEmpty()) {
                result.push_back({document, copy_path});
            }
        } catch (const FileError&) {
            // A copy from before side files, or a side file gone bad: it still
            // comes back when its document opens.
        }
    }
    return result;
}

void AutosaveService::discard(const AutosaveCopy& copy) const {
    QFile::remove(copy.copy_path);
    QFile::remove(side_path_for(copy.copy_path));
}

std::vector<AutosaveCopy> vanished_copies(const std::vector<AutosaveCopy>& copies,
                                          const QStringList& shown_paths,
                                          const std::function<bool(const QString&)>& exists) {
    QStringList shown;
    for (const QString& path : shown_paths) {
        shown.append(resolved_native_path(path));
    }
    std::vector<AutosaveCopy> result;
    for (const AutosaveCopy& copy : copies) {
        if (!exists(copy.document_path) && !shown.contains(copy.document_path)) {
            result.push_back(copy);
        }
    }
    return result;
}

QString recovery_details(const QString& file_path, const std::optional<QString>& workspace_root,
                         const QDateTime& copy_time, const QDateTime& now) {
    const QFileInfo file(file_path);
    QString details = QStringLiteral("«") + file.fileName() + QStringLiteral("»");
    const QString folder = QDir::cleanPath(file.absolutePath());
    QString place = QDir::toNativeSeparators(folder);
    if (workspace_root) {
        const QString root = QDir::cleanPath(*workspace_root);
        if (folder == root) {
            place.clear();
        } else if (is_within(folder, root)) {
            place = QDir::toNativeSeparators(QDir(root).relativeFilePath(folder));
        }
    }
    if (!place.isEmpty()) {
        details += QStringLiteral(" en ") + place;
    }
    const QString time = copy_time.toString(QStringLiteral("HH:mm"));
    if (copy_time.date() == now.date()) {
        details += QStringLiteral(" — copia de las ") + time;
    } else {
        details += QStringLiteral(" — copia del ") +
                   copy_time.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a las ") +
                   time;
    }
    return details;
}

} // namespace tavrin
