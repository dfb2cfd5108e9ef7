#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

namespace tavrin {

// Lets a page's `file:` requests through only as what a document shows:
// pictures, fonts, media and the page's own main-frame load, plus the scripts
// and style sheets of the offline copies of the page libraries. Every other
// `file:` request (fetch and XMLHttpRequest, frames, objects, workers, a
// document's own scripts and style sheets, prefetches, favicons and the rest)
// is blocked. Other schemes pass as they are; the page's content security
// policy governs them.
class LocalFileGuard final : public QWebEngineUrlRequestInterceptor {
public:
    // library_folders: where the local copies of the page libraries live.
    LocalFileGuard(const QStringList& library_folders, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QStringList library_folders_; // canonical, each ending in '/' 
};

// A page that shows what the program gives it and nothing else. No document
// and no click navigates it away: a followed link goes to the link handler,
// when there is one, and the page stays; a page cannot open windows. Its local
// files are guarded by a LocalFileGuard, and it keeps no web storage.
class GuardedPage final : public QWebEnginePage {
public:
    GuardedPage(const QStringList& library_folders, QObject* parent);

    // Called with the address of each link the user follows in the page.
    void set_link_handler(std::function<void(const QUrl&)> handler) {
        link_handler_ = std::move(handler);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    std::function<void(const QUrl&)> link_handler_;
};

} // namespace tavrin
