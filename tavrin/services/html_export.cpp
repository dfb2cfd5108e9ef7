#include "services/html_export.h"

#include "services/directory_page.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QUrl>

#include <optional>

namespace tavrin {

namespace {

// A relative URL's path, decoded, without its query or fragment.
QString url_path(QStringView url) {
    qsizetype cut = url.size();
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url[i] == u'?' || url[i] == u'#') {
            cut = i;
            break;
        }
    }
    return QUrl::fromPercentEncoding(url.first(cut).toString().toUtf8());
}

// The local file a picture's URL names, if any.
std::optional<QString> local_picture(QStringView url, const QString& base_dir) {
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl parsed(url.toString());
        return parsed.isLocalFile() ? std::optional<QString>(parsed.toLocalFile()) : std::nullopt;
    }
    if (!is_relative_url(url)) {
        return std::nullopt;
    }
    return QDir(base_dir).filePath(url_path(url));
}

} // namespace

QString embed_local_pictures(const QString& html, const QString& base_dir) {
    const QMimeDatabase types;
    return rewrite_url_attributes(
        html,
        [&](QStringView tag, QStringView attribute, QStringView url) -> std::optional<QString> {
            if (tag.compare(u"img", Qt::CaseInsensitive) != 0 ||
                attribute.compare(u"src", Qt::CaseInsensitive) != 0) {
                return std::nullopt;
            }
            const std::optional<QString> path = local_picture(url, base_dir);
            if (!path) {
                return std::nullopt;
            }
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) {
                return std::nullopt;
            }
            const QByteArray bytes = file.readAll();
            // Only pictures, known by their content: a document may name any
            // file of this machine as a picture, and an exported page is
            // handed to others, so a key or a letter must not travel in it.
            const QString type = types.mimeTypeForData(bytes).name();
            if (bytes.isEmpty() || !type.startsWith(QLatin1String("image/"))) {
                return std::nullopt;
            }
            // Base64 holds no quote of either kind, so the URL is safe in
            // the attribute whatever its quotes.
            return QStringLiteral("data:") + type + QStringLiteral(";base64,") +
                   QString::fromLatin1(bytes.toBase64());
        });
}

QString link_notes_to_sections(const QString& html,
                               const QHash<QString, QString>& section_by_path) {
    if (section_by_path.isEmpty()) {
        return html;
    }
    return rewrite_url_attributes(
        html,
        [&](QStringView tag, QStringView attribute, QStringView url) -> std::optional<QString> {
            if (tag.compare(u"a", Qt::CaseInsensitive) != 0 ||
                attribute.compare(u"href", Qt::CaseInsensitive) != 0 || !is_relative_url(url)) {
                return std::nullopt;
            }
            const QString path = QDir::cleanPath(url_path(url));
            const auto section = section_by_path.constFind(path);
            if (section == section_by_path.cend()) {
                return std::nullopt;
            }
            return QLatin1Char('#') + *section;
        });
}

} // namespace tavrin
