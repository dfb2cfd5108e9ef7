#pragma once

#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

namespace tavrin {

// Lets a page's `file:` requests through only as what a document shows:
// style sheets, scripts, fonts, images, media, and the page's own main-frame
// navigation (the page itself and a link the user follows). Every other
// `file:` request (fetch and XMLHttpRequest, frames, objects, workers,
// prefetches, favicons and the rest) is blocked. Other schemes pass as they are.
class LocalFileGuard final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// Sets what the program's pages need from the web engine and guards their
// local files: remote URLs (the CDN copies of the page libraries) may load
// from local content, local files stay reachable for the offline copies and
// the pictures beside a document, and a LocalFileGuard, owned by the page,
// keeps a document's scripts from reading the user's files.
void guard_local_files(QWebEnginePage* page);

} // namespace tavrin
