#pragma once

#include <cmark-gfm-extension_api.h>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace tavrin::markdown {

// "\(", "\)", "\[" and "\]" reach the inline parser as these private-use
// characters, because the parser would otherwise take them for escaped
// brackets before any extension sees them. mark_tex_brackets puts them in,
// and every text that is not math gets its original back afterwards.
inline constexpr char32_t open_paren_mark = 0xE000;
inline constexpr char32_t close_paren_mark = 0xE001;
inline constexpr char32_t open_bracket_mark = 0xE002;
inline constexpr char32_t close_bracket_mark = 0xE003;

// Replaces the unescaped TeX brackets of a UTF-8 text by the marks and tells
// whether there were any; leaves the text alone when it already holds one of
// the marks.
bool mark_tex_brackets(std::string& text);

// The marks put back as written ("\(") or as the parser would have read them
// outside code ("(").
std::string unmark(const std::string& text, bool as_written);

// How many marks a text holds.
std::size_t count_marks(const std::string& text);

// An inline extension that takes "$...$", "$$...$$", "\(...\)" and
// "\[...\]" raw, so that nothing inside is read as emphasis, escapes or
// quotes. Inline math becomes <span class="arithmatex">\(...\)</span>;
// display math becomes a placeholder node that the converter turns into a
// block, or back into text when it does not stand on its own lines. A bracket
// mark in text that opens or closes no math becomes the bracket as the parser
// would have read it, so that the text keeps no mark.
class MathExtension {
public:
    MathExtension();
    ~MathExtension();
    MathExtension(const MathExtension&) = delete;
    MathExtension& operator=(const MathExtension&) = delete;

    cmark_syntax_extension* extension() const { return extension_; }

    // Forgets the display nodes and scan limits of the previous document.
    void reset();

    struct Display {
        std::string tex;      // as written between the delimiters
        std::string original; // the whole math as written, delimiters included
    };
    // Display placeholders made during the last parse, by node.
    const std::unordered_map<cmark_node*, Display>& displays() const { return displays_; }

    // The marks that the last parse read, as text or inside math. When that
    // is every mark of the text, no node keeps one: marks left in code, raw
    // HTML, addresses and the like never pass through the extension.
    std::size_t marks_read() const { return marks_read_; }

private:
    static cmark_node* match(cmark_syntax_extension* extension, cmark_parser* parser,
                             cmark_node* parent, unsigned char character,
                             cmark_inline_parser* inline_parser);
    cmark_node* match_at(cmark_node* block, cmark_inline_parser* inline_parser);
    cmark_node* bracket_as_text(cmark_inline_parser* inline_parser, int start, unsigned char which);

    cmark_syntax_extension* extension_;
    std::unordered_map<cmark_node*, Display> displays_;
    std::size_t marks_read_ = 0;
    // Per block: from where on a closer is known to be missing, so that a run
    // of unmatched openers costs linear time.
    const cmark_node* block_ = nullptr;
    int no_dollar_after_ = -1;
    int no_double_dollar_after_ = -1;
    int no_paren_after_ = -1;
    int no_bracket_after_ = -1;
};

} // namespace tavrin::markdown
