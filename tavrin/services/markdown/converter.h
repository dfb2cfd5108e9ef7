#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::markdown {

// A heading of the page as its links name it.
struct HeadingAnchor {
    const QString id;
    // 1-based line of the text where the heading starts; for a heading inside
    // an HTML block marked markdown="1", the line where that block starts.
    const int line;
};

struct Conversion {
    const std::string body;  // UTF-8 HTML fragment
    const QString toc_html;  // <div class="toc"> with a nested list of links to the headings
    const std::vector<HeadingAnchor> headings; // in the page's order
    // With source lines asked for: the 1-based start line of each block that
    // carries block_mark (services/markdown/source_lines.h), in the page's
    // order; empty otherwise.
    const std::vector<int> block_lines = {};
};

// Markdown to HTML on cmark-gfm: CommonMark with tables, strikethrough,
// autolinks, task lists, footnotes, smart punctuation and raw HTML, and on top
// of it heading ids with a table of contents, math passthrough, definition
// lists, abbreviations, attribute lists ("{: ...}" or "{#id .class k=v}")
// and Markdown inside HTML elements marked markdown="1", "block" or "span",
// up to the matching closing tag. Nothing of one conversion carries over to
// the next. Conversions share process-wide parser tables, so they are
// serialised across threads.
class Converter {
public:
    Converter();
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // source_lines: the page's blocks carry block_mark and their start lines
    // come in block_lines, for the live preview to find where each source
    // line stands in the page.
    Conversion convert(const QString& text, bool source_lines = false);

    // The cmark-gfm options and core extensions used.
    static int cmark_options();
    static const char* const core_extensions[4];
    // What cmark-gfm alone makes of a UTF-8 text with the same options and
    // core extensions: the yardstick for conformance and speed.
    static std::string bare_cmark_html(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// GitHub's rule: lower case, punctuation dropped (letters, marks, numbers,
// '_' and '-' kept), spaces to hyphens.
QString slugify(const QString& text);

} // namespace tavrin::markdown
