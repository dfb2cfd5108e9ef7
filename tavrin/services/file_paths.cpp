#include "services/file_paths.h"

#include <QFileInfo>

namespace tavrin {

QString canonical_path(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool is_within(const QString& path, const QString& folder) {
    if (path == folder) {
        return true;
    }
    // A plain prefix would take "/notas2/a.md" for a file of "/notas".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

std::optional<QString> path_after_move(const QString& path, const QString& folder,
                                       const QString& moved_to) {
    if (!is_within(path, folder)) {
        return std::nullopt;
    }
    if (path == folder) {
        return moved_to;
    }
    // The separator after the folder stays with the rest, even for "/".
    const qsizetype cut = folder.endsWith(QLatin1Char('/')) ? folder.size() - 1 : folder.size();
    return moved_to + path.mid(cut);
}

} // namespace tavrin
