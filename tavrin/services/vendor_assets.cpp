/*
 * Decides where pages load their libraries from and fills the offline cache by download. A lookup
 * tries the cache folder, then the installed copy, then the CDN if allowed, and treats an empty
 * file as missing, as the prefetch does. The prefetch walks the asset table first and the fonts
 * second, because the font names are read from the cached style sheet. Downloads block in a local
 * event loop and report failure by throwing. The installed folder is the only changeable state
 * kept between calls.
 */
#include "services/vendor_assets.h"

#include "services/settings.h"
#include "services/text_file.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tavrin {

namespace {

// Qt returns an empty string when it cannot determine the location; vendor_dir turns that into a
// FileError.
QString data_location() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString cache_path(const QString& folder, const VendorAsset& asset) {
    return QDir(folder).filePath(QString::fromLatin1(asset.cache_file));
}

QString asset_url(const QString& base_url, const VendorAsset& asset) {
    QString base = base_url;
    // The CDN paths begin with a slash, so every trailing one is dropped from the base: a base
    // ending in "//" still joins "/npm/..." with a single slash.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QLatin1String(asset.cdn_path);
}

// An empty file is what a broken download of old left behind; it counts as
// missing so that the CDN serves the asset and the next prefetch replaces it.
bool is_present(const QFileInfo& info) {
    return info.isFile() && info.size() > 0;
}

// The local file's URL, or nothing when the file is missing or empty.
QString local_url(const QString& folder, const VendorAsset& asset) {
    // An empty folder name would make QDir use the current folder, and a page could then pick up
    // an unrelated file from there.
    if (folder.isEmpty()) {
        return QString();
    }
    const QFileInfo info(cache_path(folder, asset));
    if (!is_present(info)) {
        return QString();
    }
    // The canonical path has links resolved and is empty when the file does not exist, so a file
    // that vanished after the test above can still count as missing.
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? QString() : QUrl::fromLocalFile(resolved).toString();
}

// Written once at start, before any thread reads it.
QString& installed_folder_setting() {
    static QString folder;
    return folder;
}

[[noreturn]] void download_failed(const QUrl& url, const QString& reason) {
    throw DownloadError(QStringLiteral("no se pudo descargar %1: %2")
                            .arg(url.toDisplayString(), reason)
                            .toStdString());
}

// Streams the body into a temporary file beside the target and renames it
// into place only when the whole body arrived with a success status, so that
// no failure leaves a file that would count as present.
void download(QNetworkAccessManager& manager, const QUrl& url, const QString& path,
              int stall_timeout_ms) {
    // The destructor of QSaveFile discards whatever was not committed, so the throws below need no
    // cleanup of their own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("no se pudo escribir %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Declared before the loop and the timer, the reply is destroyed after them. Their destruction
    // cuts the connections, so no lambda is called once the locals it captured are gone.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stall_timeout_ms);
    bool stalled = false;
    bool write_failed = false;
    qint64 received = 0;

    // Runs for each readyRead and once more after the loop. An aborted reply is closed, hence the
    // isOpen test; after a failed write, later chunks are no longer written.
    const auto drain = [&] {
        if (!reply->isOpen()) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (!write_failed && file.write(chunk) != chunk.size()) {
            // The flag is set before the abort, because aborting finishes the reply with a mere
            // cancellation error and the checks after the loop need the real cause.
            write_failed = true;
            reply->abort();
        }
    };
    // Each arrival restarts the timer, so the limit applies to silence and not to the whole
    // download: at 30000 ms a transfer of ten minutes succeeds if no gap reaches 30 seconds.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        drain();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &stall,
                     qOverload<>(&QTimer::start));
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        stalled = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    // A reply that has already finished may have emitted its signal before the connection was
    // made, and the loop would then wait for a signal that has passed.
    if (!reply->isFinished()) {
        loop.exec();
    }
    stall.stop();
    // Collects bytes that arrived after the last readyRead. This has to come before the checks,
    // since this write can fail too and its bytes count towards received.
    drain();

    // The order of these checks picks the most exact message. A failed write and a stall both
    // abort the reply, so they are tested before its own error; the HTTP status also goes before
    // that error, because Qt reports a status such as 404 as an error as well.
    if (write_failed) {
        throw FileError(QStringLiteral("no se pudo escribir %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }
    if (stalled) {
        download_failed(url, QStringLiteral("no llegaron datos en %1 ms").arg(stall_timeout_ms));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString phrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // HTTP/2 carries no reason phrase; trimming then removes the blank left after the number.
        download_failed(url, QStringLiteral("el servidor respondió %1 %2")
                                 .arg(status.toInt())
                                 .arg(phrase)
                                 .trimmed());
    }
    if (reply->error() != QNetworkReply::NoError) {
        download_failed(url, reply->errorString());
    }
    // A URL of another scheme, such as a local file, can deliver a body without error but has no
    // HTTP status.
    if (!status.isValid()) {
        download_failed(url, QStringLiteral("la respuesta no es HTTP"));
    }
    // Committing an empty body would leave a file that is_present counts as missing.
    if (received == 0) {
        download_failed(url, QStringLiteral("la respuesta está vacía"));
    }
    if (!file.commit()) {
        throw FileError(QStringLiteral("no se pudo escribir %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }
}

[[noreturn]] void cannot_write(const QString& path, const QString& reason) {
    throw FileError(QStringLiteral("no se pudo escribir %1: %2")
                        .arg(QDir::toNativeSeparators(path), reason)
                        .toStdString());
}

// The fonts that the cached style sheet names and the cache lacks, fetched
// into a folder beside their own and moved into place only when all of them
// are there: a page then finds either every font or the ones of an earlier
// complete run, never a set cut short by a failure.
QStringList prefetch_katex_fonts(QNetworkAccessManager& manager, const QString& folder,
                                 const PrefetchOptions& options) {
    QFile style_sheet(QDir(folder).filePath(QStringLiteral("katex/katex.min.css")));
    // Without a readable style sheet there are no names to fetch, which gives an empty result and
    // not an error.
    if (!is_present(QFileInfo(style_sheet)) || !style_sheet.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString fonts = QDir(folder).filePath(QString::fromLatin1(katex_fonts_folder));
    QStringList missing;
    for (const QString& name : katex_font_files(style_sheet.readAll())) {
        if (!is_present(QFileInfo(QDir(fonts).filePath(name)))) {
            missing.append(name);
        }
    }
    if (missing.isEmpty()) {
        return {};
    }

    // Staging inside the katex folder keeps the files close to their destination, so the moves
    // below are normally plain renames. QTemporaryDir removes the folder and anything left in it
    // on every way out, exceptions included.
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral("katex/.fonts-XXXXXX")));
    if (!staging.isValid()) {
        cannot_write(staging.path(), staging.errorString());
    }
    // The cache name stays empty because this entry exists only to reuse the slash handling of
    // asset_url. The result has no trailing slash, so the loop adds one before each name.
    const VendorAsset fonts_asset{"", katex_fonts_cdn_path};
    const QString base = asset_url(options.base_url, fonts_asset);
    // A failed download throws out of this loop, before the fonts folder has been created or
    // changed.
    for (const QString& name : missing) {
        download(manager, QUrl(base + QLatin1Char('/') + name), staging.filePath(name),
                 options.stall_timeout_ms);
    }
    if (!QDir().mkpath(fonts)) {
        throw FileError(QStringLiteral("no se pudo crear la carpeta %1")
                            .arg(QDir::toNativeSeparators(fonts))
                            .toStdString());
    }
    QStringList written;
    for (const QString& name : missing) {
        const QString target = QDir(fonts).filePath(name);
        // Only an empty file can stand there; rename does not replace.
        QFile::remove(target);
        QFile staged(staging.filePath(name));
        if (!staged.rename(target)) {
            cannot_write(target, staged.errorString());
        }
        written.append(target);
        if (options.on_written) {
            options.on_written(target);
        }
    }
    return written;
}

} // namespace

// The closing quote must match the opening one, and the name's character set has no slash:
// url("fonts/A.woff2") yields A.woff2, while url(fonts/sub/A.woff2) does not match.
QStringList katex_font_files(const QByteArray& style_sheet) {
    static const QRegularExpression reference(
        QStringLiteral(R"(url\(\s*(['"]?)fonts/([A-Za-z0-9_.-]+)\1\s*\))"));
    QStringList names;
    const QString text = QString::fromUtf8(style_sheet);
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(2);
        // "." and ".." consist of permitted characters, so the pattern accepts them and they have
        // to be excluded here.
        if (name != QLatin1String(".") && name != QLatin1String("..") && !names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

// The KaTeX version also stands in katex_fonts_cdn_path and must change together with the entries
// here, or the style sheet and its fonts would come from different releases. The cache names carry
// no version, so the prefetch keeps a file already present when its CDN path changes.
const std::array<VendorAsset, 6>& vendor_assets() {
    // highlight.js's own package has no browser build of the script, so the
    // script comes from the package the project publishes for CDNs.
    static const std::array<VendorAsset, 6> assets{{
        {"katex/katex.min.css", "/npm/katex@0.16.10/dist/katex.min.css"},
        {"katex/katex.min.js", "/npm/katex@0.16.10/dist/katex.min.js"},
        {"katex/auto-render.min.js", "/npm/katex@0.16.10/dist/contrib/auto-render.min.js"},
        {"highlight/github.min.css", "/npm/highlight.js@11.9.0/styles/github.min.css"},
        {"highlight/highlight.min.js", "/npm/@highlightjs/cdn-assets@11.9.0/highlight.min.js"},
        {"mermaid/mermaid.min.js", "/npm/mermaid@10/dist/mermaid.min.js"},
    }};
    return assets;
}

QString vendor_dir() {
    return vendor_dir(data_location());
}

QString vendor_dir(const QString& data_dir) {
    if (data_dir.isEmpty()) {
        // Without it the cache would land in whatever the current folder is.
        throw FileError("no se conoce la carpeta de datos de la aplicación");
    }
    const QString folder = QDir(data_dir).filePath(QStringLiteral("vendor"));
    // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
    if (!QDir().mkpath(folder)) {
        throw FileError(QStringLiteral("no se pudo crear la carpeta de la caché offline %1")
                            .arg(QDir::toNativeSeparators(folder))
                            .toStdString());
    }
    return folder;
}

// Takes the cache folder itself, whereas asset_urls takes the data folder above it. Both must try
// the places in the same order, or the reported source would differ from the one a page uses.
AssetSource asset_source(const VendorAsset& asset, const QString& cache_folder,
                         const QString& installed_folder, bool use_cdn) {
    if (!local_url(cache_folder, asset).isEmpty()) {
        return AssetSource::cache;
    }
    if (!local_url(installed_folder, asset).isEmpty()) {
        return AssetSource::installed;
    }
    return use_cdn ? AssetSource::cdn : AssetSource::none;
}

QString asset_source_name(AssetSource source) {
    switch (source) {
    case AssetSource::cache:
        return QStringLiteral("caché");
    case AssetSource::installed:
        return QStringLiteral("instalada");
    case AssetSource::cdn:
        return QStringLiteral("CDN");
    case AssetSource::none:
        break;
    }
    return QStringLiteral("ninguna");
}

void set_installed_libraries_folder(const QString& folder) {
    installed_folder_setting() = folder;
}

QString installed_libraries_folder() {
    return installed_folder_setting();
}

AssetUrls asset_urls() {
    return asset_urls(data_location(), installed_libraries_folder(),
                      SettingsService().load_use_cdn());
}

AssetUrls asset_urls(const QString& data_dir, const QString& installed_folder, bool use_cdn) {
    // Even this lookup creates the cache folder, and so throws FileError when that fails, whatever
    // the installed copy holds.
    const QString folder = vendor_dir(data_dir);
    const auto& assets = vendor_assets();
    const QString base = QString::fromLatin1(cdn_base_url);
    // Each asset is resolved by itself, so one page can mix cached, installed and CDN files.
    const auto url = [&](std::size_t i) {
        for (const QString& local : {folder, installed_folder}) {
            const QString found = local_url(local, assets[i]);
            if (!found.isEmpty()) {
                return found;
            }
        }
        return use_cdn ? asset_url(base, assets[i]) : QString();
    };
    // The table and the fields are paired by position alone. All are strings, so a reordered table
    // would still compile and could put a script's URL in a style sheet's field.
    return AssetUrls{url(0), url(1), url(2), url(3), url(4), url(5)};
}

AssetUrls cdn_asset_urls() {
    const auto& assets = vendor_assets();
    const QString base = QString::fromLatin1(cdn_base_url);
    const auto url = [&](std::size_t i) {
        return asset_url(base, assets[i]);
    };
    return AssetUrls{url(0), url(1), url(2), url(3), url(4), url(5)};
}

QStringList prefetch_assets() {
    return prefetch_assets(data_location(), PrefetchOptions{});
}

QStringList prefetch_assets(const QString& data_dir, const PrefetchOptions& options) {
    const QString folder = vendor_dir(data_dir);
    QNetworkAccessManager manager;
    QStringList written;
    for (const VendorAsset& asset : vendor_assets()) {
        const QString path = cache_path(folder, asset);
        // Skipping what is present lets a new run resume after a failure: if the third download
        // failed, the first two files stay and the next run starts at the third.
        if (is_present(QFileInfo(path))) {
            continue;
        }
        // QSaveFile does not create folders, so "katex/katex.min.css" needs its katex folder made
        // first.
        const QString subfolder = QFileInfo(path).path();
        if (!QDir().mkpath(subfolder)) {
            throw FileError(QStringLiteral("no se pudo crear la carpeta %1")
                                .arg(QDir::toNativeSeparators(subfolder))
                                .toStdString());
        }
        download(manager, QUrl(asset_url(options.base_url, asset)), path, options.stall_timeout_ms);
        written.append(path);
        if (options.on_written) {
            options.on_written(path);
        }
    }
    // Comes after the loop because it reads the style sheet cached there. It runs even when all
    // six files were present, so a cache that lacks only fonts is completed too.
    written.append(prefetch_katex_fonts(manager, folder, options));
    return written;
}

} // namespace tavrin
