#pragma once

#include "services/preview_hold.h"
#include "services/render_worker.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrin {

class WebPreview;

// How the preview renders: by default a MarkdownRenderer on the render
// worker's thread, with the notice after the worker's usual wait. Tests give
// a render they hold and a shorter wait.
struct PreviewRendering {
    const RenderWorker::RendererFactory renderer;
    const int long_render_ms = RenderWorker::default_long_render_ms;
};

// What the preview shows while a render runs long, instead of the page.
extern const QString preview_notice_text;

// The preview of one document: renders its text off the window's thread,
// newest text wins, and shows the page in a web view with the web engine or
// in a text browser without it. A render that runs long shows the notice
// until a render ends; a render that fails after the notice took the page's
// place puts the last page back. A new page stands where the one before it
// stood (the editor's ratio with sync on) until the user scrolls it.
class PreviewPane : public QObject {
    Q_OBJECT

public:
    // Where relative links and pictures of the page resolve, asked at each
    // page.
    using BaseUrl = std::function<QUrl()>;
    // The editor's place that the preview follows; none while sync is off.
    using FollowedRatio = std::function<std::optional<EditorPlace>()>;

    // The variant the web engine flag asks for.
    static std::unique_ptr<PreviewPane> create(const PreviewRendering& rendering, BaseUrl base_url,
                                               FollowedRatio followed_ratio);
    ~PreviewPane() override;

    // The view: a QWebEngineView or a QTextBrowser, owned by the widget tree
    // it is put in.
    virtual QWidget* widget() const = 0;
    // The web view's page; nullptr for the text browser.
    virtual WebPreview* web_preview() const { return nullptr; }

    // Renders the text; the editor never waits, and only the newest text's
    // page is shown.
    void request(const QString& text, const QString& theme);
    // True when the preview was last given an older text than the editor's:
    // after an edit, before the first render, after a failed render.
    bool is_stale() const { return stale_; }
    void mark_stale() { stale_ = true; }

    // Moves to the editor's place and stands there until the user scrolls:
    // at its top line where the page knows its lines, else at its ratio.
    virtual void follow(const EditorPlace& editor) = 0;
    // Stops standing anywhere: the page stays where it is.
    virtual void let_go() = 0;

Q_SIGNALS:
    // A new page stands in the view without a load of its own: the place to
    // follow the editor's again. A loaded web page places itself.
    void page_in_place();
    // The user followed a link of the web page, which stays as it is.
    void link_followed(const QUrl& url);
    // The user scrolled the page, which has the source line line (with a
    // fraction) at its top; only a page that knows its lines tells.
    void user_scrolled(double line);

protected:
    PreviewPane(const PreviewRendering& rendering, BaseUrl base_url, FollowedRatio followed_ratio);

    // Puts the newest page in, the notice's place included, with its line
    // map (RenderResult::line_map; empty for none).
    virtual void show_page(const QString& html, const QString& line_map) = 0;
    // Puts the notice in the page's place.
    virtual void show_notice() = 0;

    QUrl base_url() const { return base_url_(); }
    // Where a page stands now: the editor's ratio with sync on, kept_y
    // without.
    PreviewHold hold(double kept_y) const;
    // A plain page that stands in while a render runs long: it needs none of
    // the libraries.
    static QString notice_page();

    // The notice stands in the page's place.
    bool notice_shown_ = false;

private:
    void show_notice_once();
    void take_failure();

    BaseUrl base_url_;
    FollowedRatio followed_ratio_;
    // Renders the text off the window's thread.
    std::unique_ptr<RenderWorker> worker_;
    // The last page the preview was given; put back when a render fails
    // after the notice took its place.
    QString last_page_html_;
    QString last_line_map_;
    bool stale_ = true;

    // The two variants, each in a file of its own.
    static std::unique_ptr<PreviewPane> make_text(const PreviewRendering& rendering,
                                                  BaseUrl base_url, FollowedRatio followed_ratio);
    static std::unique_ptr<PreviewPane> make_web(WebPreview* view,
                                                 const PreviewRendering& rendering,
                                                 BaseUrl base_url, FollowedRatio followed_ratio);
};

} // namespace tavrin
