#include "services/file_paths.h"

#include <QFileInfo>

namespace tavrin {

QString canonical_path(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace tavrin
