#include "webengine/local_file_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace tavrin {

namespace {

QString canonical_folder(const QString& folder) {
    const QString canonical = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

} // namespace

LocalFileGuard::LocalFileGuard(const QStringList& library_folders, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent) {
    for (const QString& folder : library_folders) {
        const QString canonical = canonical_folder(folder);
        if (!canonical.isEmpty()) {
            library_folders_.append(canonical);
        }
    }
}

void LocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!info.requestUrl().isLocalFile()) {
        return;
    }
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        // What a document displays; the page refuses every navigation but
        // its own load. The engine parses such a file as what the page asked
        // for; it does not hand it to a script as text.
        return;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript: {
        // A local script or style sheet of a document's choosing would read
        // a file of the user's: a style sheet's text shows through the
        // style objects, a script's through its errors, and a "KEY=value"
        // file runs as a script that defines each name. Only the offline
        // copies of the libraries load.
        const QString path = QFileInfo(info.requestUrl().toLocalFile()).canonicalFilePath();
        for (const QString& folder : library_folders_) {
            if (path.startsWith(folder)) {
                return;
            }
        }
        info.block(true);
        return;
    }
    default:
        // What would hand a file's contents to a script: fetch and
        // XMLHttpRequest answer with them, and a frame or object of a local
        // file is a same-origin document the page can read.
        info.block(true);
        return;
    }
}

// On the default profile, which keeps nothing on disk (no cache, no storage):
// a page leaves no trace for the next.
GuardedPage::GuardedPage(const QStringList& library_folders, QObject* parent)
    : QWebEnginePage(parent) {
    QWebEngineSettings* settings = this->settings();
    // A page set with a local base URL counts as local content, which under
    // the defaults may not load remote URLs: with an empty offline cache the
    // page libraries would never come from the CDN.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // Needed for the offline copies of the page libraries and the pictures
    // beside a document: without it the engine refuses even a local script.
    // The page's policy and its guard keep a document from using it.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // Every page of a run shares one origin: what one document stored, the
    // next would read. Nothing of the program's own needs it.
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    // The page does not take ownership; as its child the guard outlives every
    // request the page makes.
    setUrlRequestInterceptor(new LocalFileGuard(library_folders, this));
    // A link that asks for a window of its own (target="_blank") comes here
    // instead of as a navigation; a window a page opens by itself goes
    // nowhere.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                if (request.isUserInitiated() && link_handler_) {
                    link_handler_(request.requestedUrl());
                }
            });
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                          bool is_main_frame) {
    // A frame's content is the page's own business: the page's policy keeps
    // a document from making frames, and the guard keeps any frame from
    // local files.
    if (!is_main_frame) {
        return true;
    }
    // The program's own loads come as typed navigations, which a page cannot
    // start; a reload shows the same page again.
    if (type == NavigationTypeTyped || type == NavigationTypeReload) {
        return true;
    }
    if (type == NavigationTypeLinkClicked && link_handler_) {
        link_handler_(url);
    }
    return false;
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) {
    return nullptr;
}

} // namespace tavrin
