#pragma once

#include "services/vendor_assets.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavrin {

namespace markdown {
class Converter;
}

// A rendered document: the whole preview page, and the table of contents of
// its headings as a separate fragment.
struct RenderResult {
    const QString html;
    const QString toc_html;
    // For a live preview with lines: where the page's marked blocks start in
    // the source, as the page reads it (see line_map_json); empty otherwise.
    const QString line_map = QString();
};

// Where a page is shown. The live preview tells the user when formulas or
// diagrams stay as text because their libraries did not load; a page that is
// exported never carries that notice.
// A live preview with lines also marks its blocks and gives their source
// lines apart, for scroll sync by lines; its page is otherwise the live
// preview's.
enum class PageUse { exported, live_preview, live_preview_with_lines };

// The line map the page reads: {"lines":[start line of each marked block, in
// the page's order],"count":lines of the text}.
QString line_map_json(const std::vector<int>& block_lines, qsizetype line_count);

// The notice the live preview shows above a document that has formulas or
// diagrams while their libraries are missing.
extern const QString missing_libraries_notice;

// Turns the Markdown of one document into a complete HTML page with its
// styles, the page libraries (KaTeX, highlight.js, Mermaid, from the offline
// cache or the CDN) and the script that starts them.
class MarkdownRenderer {
public:
    MarkdownRenderer();
    ~MarkdownRenderer();
    MarkdownRenderer(const MarkdownRenderer&) = delete;
    MarkdownRenderer& operator=(const MarkdownRenderer&) = delete;

    // theme: "dark" in any letter case gives the dark page; anything else,
    // or nothing, the light one.
    RenderResult render_html(const QString& text, const QString& theme = QString(),
                             PageUse use = PageUse::exported);
    // The same with the page libraries taken from assets (an exported page
    // loads them from the CDN, not from this machine's cache).
    RenderResult render_html(const QString& text, const QString& theme, const AssetUrls& assets,
                             PageUse use = PageUse::exported);

private:
    std::unique_ptr<markdown::Converter> converter_;
};

// The page script: colours code, draws diagrams with the given Mermaid theme
// and typesets math once the page is parsed.
QString page_script(const QString& mermaid_theme);

// The live preview's own script: once the page is parsed, and again whenever
// its body changes, puts missing_libraries_notice above the body while the
// body holds formulas without KaTeX or diagrams without Mermaid, and takes it
// away otherwise. The notice stands outside the body, which in-place updates
// replace.
QString missing_libraries_script();

// Every page made from a document carries a content security policy: a
// document is data from anywhere, and its raw HTML may hold scripts that
// would read the user's files and send them out. Only the scripts that carry
// the page nonce run (the page libraries and the page script), nothing
// connects, frames or submits, and style sheets come only from the libraries
// and the page itself. With assets absent the page runs no script at all.
QString content_security_policy(const AssetUrls* assets);

// Random for each run of the program, so that no document can know it; the
// same for every page of one run, so that a page rendered again has the same
// head.
const QString& page_nonce();

// The start of every generated page's head: from the doctype through the
// policy, the six page-library tags, the page script and the style that
// takes a drawn diagram out of its code block's box, up to (not including)
// the page's own "<style>". The URLs are escaped for the apostrophe-quoted
// attributes they stand in.
QString page_head_start(const AssetUrls& assets, const QString& mermaid_theme);

// The same start for a page without the libraries, which runs no script.
QString plain_page_start();

// Mermaid fences of a converted body become diagram containers: code blocks
// of class "mermaid" holding the source, so that until Mermaid draws it (or
// without Mermaid) the source reads as code.
QString postprocess_mermaid(const QString& html_body);

// The text between the first "<body>" and the last "</body>" of a page, as a
// part of the page or as a text of its own; none when the page has no body.
QStringView page_body_view(QStringView page);
QString page_body(const QString& page);

} // namespace tavrin
