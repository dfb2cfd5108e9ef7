#include "services/vendor_assets.h"

#include "services/text_file.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tavrin {

namespace {

QString data_location() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString cache_path(const QString& folder, const VendorAsset& asset) {
    return QDir(folder).filePath(QString::fromLatin1(asset.cache_file));
}

QString asset_url(const QString& base_url, const VendorAsset& asset) {
    QString base = base_url;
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

QString pick(const QString& local_path, const QString& cdn_url) {
    try {
        const QFileInfo info(local_path);
        if (is_present(info)) {
            const QString resolved = info.canonicalFilePath();
            if (!resolved.isEmpty()) {
                return QUrl::fromLocalFile(resolved).toString();
            }
        }
    } catch (...) {
        // A page without its local copy still works from the CDN.
    }
    return cdn_url;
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("no se pudo escribir %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stall_timeout_ms);
    bool stalled = false;
    bool write_failed = false;
    qint64 received = 0;

    const auto drain = [&] {
        if (!reply->isOpen()) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (!write_failed && file.write(chunk) != chunk.size()) {
            write_failed = true;
            reply->abort();
        }
    };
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
    if (!reply->isFinished()) {
        loop.exec();
    }
    stall.stop();
    drain();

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
        download_failed(url, QStringLiteral("el servidor respondió %1 %2")
                                 .arg(status.toInt())
                                 .arg(phrase)
                                 .trimmed());
    }
    if (reply->error() != QNetworkReply::NoError) {
        download_failed(url, reply->errorString());
    }
    if (!status.isValid()) {
        download_failed(url, QStringLiteral("la respuesta no es HTTP"));
    }
    if (received == 0) {
        download_failed(url, QStringLiteral("la respuesta está vacía"));
    }
    if (!file.commit()) {
        throw FileError(QStringLiteral("no se pudo escribir %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }
}

} // namespace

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
    if (!QDir().mkpath(folder)) {
        throw FileError(QStringLiteral("no se pudo crear la carpeta de la caché offline %1")
                            .arg(QDir::toNativeSeparators(folder))
                            .toStdString());
    }
    return folder;
}

AssetUrls asset_urls() {
    return asset_urls(data_location());
}

AssetUrls asset_urls(const QString& data_dir) {
    const QString folder = vendor_dir(data_dir);
    const auto& assets = vendor_assets();
    const QString base = QString::fromLatin1(cdn_base_url);
    const auto url = [&](std::size_t i) {
        return pick(cache_path(folder, assets[i]), asset_url(base, assets[i]));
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
        if (is_present(QFileInfo(path))) {
            continue;
        }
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
    return written;
}

} // namespace tavrin
