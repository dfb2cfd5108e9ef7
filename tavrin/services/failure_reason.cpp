/*
 * Words file errors for the user in Spanish. The overloads for an error code and for a Qt file
 * lead to the same switch over errno values, the latter by working out a fitting value when none
 * was recorded. Errors without a wording here keep the text of the C library, the error's category
 * or Qt.
 */
#include "services/failure_reason.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace tavrin {

QString failure_reason(int error_number) {
    switch (error_number) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("No queda espacio en el dispositivo");
    case EACCES:
    case EPERM:
        return QStringLiteral("No hay permiso para acceder a esa ruta");
    case EROFS:
        return QStringLiteral("El disco es de solo lectura");
    case ENAMETOOLONG:
        return QStringLiteral("El nombre del archivo es demasiado largo");
    case EISDIR:
        return QStringLiteral("La ruta es una carpeta, no un archivo");
    case ENOENT:
        return QStringLiteral("El archivo o su carpeta no existe");
    case ENOTDIR:
        return QStringLiteral("Una parte de la ruta no es una carpeta");
    case EIO:
        return QStringLiteral("Error de lectura o escritura en el disco");
    default:
        return QString::fromLocal8Bit(std::strerror(error_number));
    }
}

QString failure_reason(const std::error_code& error) {
    // On POSIX systems both categories number their errors as errno does; in another category the
    // same number may mean something else, so its own message is used.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return failure_reason(error.value());
    }
    return QString::fromLocal8Bit(error.message().c_str());
}

QString failure_reason(const QFileDevice& file, int error_number) {
    if (error_number != 0) {
        return failure_reason(error_number);
    }
    // Qt finds a folder by itself, after the system opened it, and tells it
    // only in its own English words.
    const QFileInfo info(file.fileName());
    if (!file.fileName().isEmpty() && info.isDir()) {
        return failure_reason(EISDIR);
    }
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return failure_reason(EACCES);
    case QFileDevice::OpenError:
        // exists() follows links and is false for a dangling one, so isSymLink() keeps a link that
        // is there from being reported as missing.
        if (!file.fileName().isEmpty() && !info.exists() && !info.isSymLink()) {
            return failure_reason(ENOENT);
        }
        break;
    default:
        break;
    }
    return file.errorString();
}

} // namespace tavrin
