#include "webengine/local_file_guard.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace tavrin {

void LocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!info.requestUrl().isLocalFile()) {
        return;
    }
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        // What a document displays and what the offline copies of the page
        // libraries are. The engine parses such a file as what the page asked
        // for; it does not hand it to a script as text.
        return;
    default:
        // What would hand a file's contents to a script: fetch and
        // XMLHttpRequest answer with them, and a frame or object of a local
        // file is a same-origin document the page can read. Refused whatever
        // asks, so that nothing a document does reads the user's files.
        info.block(true);
        return;
    }
}

void guard_local_files(QWebEnginePage* page) {
    QWebEngineSettings* settings = page->settings();
    // A page set with a local base URL counts as local content, which under
    // the defaults may not load remote URLs: with an empty offline cache the
    // page libraries would never come from the CDN.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // Needed for the offline copies of the page libraries and the pictures
    // beside a document: without it the engine refuses even a local script.
    // It also lets a document's scripts fetch any local file and, with remote
    // URLs allowed, send it out, which the guard below prevents.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // The page does not take ownership; as its child the guard outlives every
    // request the page makes.
    page->setUrlRequestInterceptor(new LocalFileGuard(page));
}

} // namespace tavrin
