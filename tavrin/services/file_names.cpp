/*
 * Finds folder entries whose raw names are not valid UTF-8 by listing the folder with the system's
 * own calls. The check of a single path uses that scan and compares decoded names, since the raw
 * bytes cannot be had back from a decoded one. On Windows the scan finds nothing, so the check is
 * false there.
 */
#include "services/file_names.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace tavrin {

namespace {

bool is_valid_utf8(const char* name) {
    bool ascii = true;
    for (const char* c = name; *c != '\0'; ++c) {
        ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
    }
    if (ascii) {
        return true;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder runs only when its result is turned into a QString, so hasError needs this
    // variable. Stateless makes a sequence cut off at the end an error too.
    [[maybe_unused]] const QString decoded = decoder.decode(QByteArrayView(name));
    return !decoder.hasError();
}

} // namespace

std::vector<UndecodableEntry> undecodable_entries(const QString& folder) {
    std::vector<UndecodableEntry> entries;
#ifndef Q_OS_WIN
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (is_valid_utf8(entry->d_name)) {
            continue;
        }
        bool is_folder = entry->d_type == DT_DIR;
        // The listing gives a link's own type, or none on some file systems; stat follows the
        // link, and a dangling one counts as no folder.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            const QByteArray full = path + '/' + entry->d_name;
            is_folder = ::stat(full.constData(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        entries.push_back({QFile::decodeName(entry->d_name), is_folder});
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
    return entries;
}

bool has_undecodable_name(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Decoding puts U+FFFD for every byte it cannot take.
    if (!name.contains(QChar::ReplacementCharacter) || info.exists() || info.isSymLink()) {
        return false;
    }
    for (const UndecodableEntry& entry : undecodable_entries(info.path())) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

QString undecodable_name_reason() {
    return QStringLiteral("El nombre no es UTF-8 válido; cámbialo para poder abrirlo");
}

} // namespace tavrin
