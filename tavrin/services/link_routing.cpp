/*
 * Sorts a link by scheme, then by the file it names; Markdown files are taken before the folder
 * limits apply, so they open from anywhere.
 */
#include "services/link_routing.h"

#include "services/file_paths.h"
#include "services/workspace_files.h"

#include <QFileInfo>

namespace tavrin {

LinkRoute route_link(const QUrl& url, const QString& own_folder) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        return {LinkRoute::Kind::outside, QString(), QString()};
    }
    if (!url.isLocalFile()) {
        return {};
    }
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile()) {
        return {};
    }
    if (is_markdown_name(file.fileName())) {
        return {LinkRoute::Kind::document, file.absoluteFilePath(), url.fragment()};
    }
    const QString folder = QFileInfo(own_folder).canonicalFilePath();
    // Both paths are canonical, so a symbolic link inside the folder is judged by its target. An
    // empty folder must stop here: is_within would make its prefix "/", which takes every absolute
    // path.
    if (folder.isEmpty() || !is_within(file.canonicalFilePath(), folder) ||
        file.isExecutable() || file.suffix().toLower() == QLatin1String("desktop")) {
        return {};
    }
    return {LinkRoute::Kind::outside, QString(), QString()};
}

} // namespace tavrin
