/*
 * Chooses between a web view and a text browser for the preview, and does what both share: passing
 * text to a render worker and taking in what comes back. request() sends the text; a finished
 * render is stored and goes to show_page(), a failed one goes to take_failure(), and a slow one to
 * show_notice_once(). The stored page and line map let a failed render put the previous page back
 * where the notice stood.
 */
#include "ui/document/preview_pane.h"

#include "services/markdown_renderer.h"
#include "ui/webengine_helpers.h"

namespace tavrin {

namespace {

// The live preview's pages, which say when formulas or diagrams stay as text.
RenderWorker::RendererFactory live_preview_renderer(PageUse use) {
    // The outer function is the factory and the inner one does the rendering. The MarkdownRenderer
    // is made when the factory runs, not here, and is then reused from one render to the next;
    // copies of the inner function share it.
    return [use] {
        const auto renderer = std::make_shared<MarkdownRenderer>();
        return [renderer, use](const QString& text, const QString& theme) {
            return renderer->render_html(text, theme, use);
        };
    };
}

} // namespace

const QString preview_notice_text = QStringLiteral("Generando la vista previa…");

std::unique_ptr<PreviewPane> PreviewPane::create(const PreviewRendering& rendering,
                                                 BaseUrl base_url, FollowedRatio followed_ratio) {
    // If the flag is off or no web view can be made, control falls through to the text browser
    // below.
    if (webengine_flag()) {
        if (WebPreview* view = create_web_preview(nullptr)) {
            // The web page finds where each source line stands by its line
            // map; the text browser follows by ratio and needs none.
            const PreviewRendering with_lines{
                rendering.renderer ? rendering.renderer
                                   : live_preview_renderer(PageUse::live_preview_with_lines),
                rendering.long_render_ms};
            return make_web(view, with_lines, std::move(base_url), std::move(followed_ratio));
        }
    }
    return make_text(rendering, std::move(base_url), std::move(followed_ratio));
}

PreviewPane::PreviewPane(const PreviewRendering& rendering, BaseUrl base_url,
                         FollowedRatio followed_ratio)
    : base_url_(std::move(base_url))
    , followed_ratio_(std::move(followed_ratio))
    , worker_(std::make_unique<RenderWorker>(
          nullptr, rendering.renderer ? rendering.renderer
                                             : live_preview_renderer(PageUse::live_preview),
          rendering.long_render_ms)) {
    connect(worker_.get(), &RenderWorker::rendered, this,
            [this](quint64, const RenderResult& result) {
                last_page_html_ = result.html;
                last_line_map_ = result.line_map;
                show_page(result.html, result.line_map);
            });
    connect(worker_.get(), &RenderWorker::failed, this, &PreviewPane::take_failure);
    connect(worker_.get(), &RenderWorker::running_long, this, &PreviewPane::show_notice_once);
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::request(const QString& text, const QString& theme) {
    worker_->request(text, theme);
    // Cleared as the request goes out, not when its page arrives; take_failure() sets it again if
    // the render fails.
    stale_ = false;
}

void PreviewPane::take_failure() {
    // The previous page stays; the next pause in typing tries again. Only
    // the notice is taken down.
    stale_ = true;
    // Without the notice the previous page is still in view, so there is nothing to put back.
    if (notice_shown_) {
        show_page(last_page_html_, last_line_map_);
    }
}

void PreviewPane::show_notice_once() {
    // A further signal while the notice is up does not load it again.
    if (notice_shown_) {
        return;
    }
    show_notice();
    notice_shown_ = true;
}

PreviewHold PreviewPane::hold(double kept_y) const {
    // With no place to follow, a default EditorPlace fills the argument and the flag before it
    // tells preview_hold() that it is not a real one.
    const std::optional<EditorPlace> place = followed_ratio_();
    return preview_hold(place.has_value(), place.value_or(EditorPlace{}), kept_y);
}

// The text is escaped, so a later wording with < or & would still show as written.
QString PreviewPane::notice_page() {
    return QStringLiteral("<!doctype html><html><head><meta charset='utf-8'></head><body>"
                          "<p style='font-family:sans-serif;color:#57606a;margin:2em'>") +
           preview_notice_text.toHtmlEscaped() + QStringLiteral("</p></body></html>");
}

} // namespace tavrin
