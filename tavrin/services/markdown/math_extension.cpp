/*
 * Carries TeX math through cmark-gfm's inline parsing as written. mark_tex_brackets has to run on
 * the text before the parse; during it, match_at is offered '$' and the lead byte of the marks,
 * looks for the closer and returns a node. Inline math is finished HTML at once, while display
 * math is an empty node whose TeX waits in displays_ until the parse is over. The scan limits and
 * the count of marks read live in the object too, so it serves one parse at a time and needs reset
 * between documents.
 */
#include "services/markdown/math_extension.h"

#include <cmark-gfm.h>
#include <cmark-gfm/chunk.h>

#include <cstdint>
#include <cstring>

namespace tavrin::markdown {

namespace {

// UTF-8 of U+E000..U+E003: EE 80 80..83.
constexpr unsigned char mark_lead = 0xEE;
constexpr unsigned char mark_middle = 0x80;
// The four last bytes follow one another, so that subtracting open_paren gives an index of 0 to 3
// into the bracket tables of unmark and bracket_as_text. Their order has to match this one.
constexpr unsigned char open_paren = 0x80;
constexpr unsigned char close_paren = 0x81;
constexpr unsigned char open_bracket = 0x82;
constexpr unsigned char close_bracket = 0x83;

// ASCII only and independent of the locale: a byte of a multi-byte UTF-8 character does not count
// as space.
bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Needed because cmark writes the literal of an HTML node out unescaped: "a<b" in a formula would
// otherwise open a tag.
std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// cmark copies the literal, so a temporary string may be passed.
cmark_node* html_inline(const std::string& literal) {
    cmark_node* node = cmark_node_new(CMARK_NODE_HTML_INLINE);
    cmark_node_set_literal(node, literal.c_str());
    return node;
}

} // namespace

bool mark_tex_brackets(std::string& text) {
    if (text.find("\xEE\x80") != std::string::npos) {
        // Other private-use characters share the first two bytes, so the third decides. A real
        // mark in the input could not be told from an inserted one later, hence the refusal.
        for (std::size_t i = 0; i + 2 < text.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) == mark_lead &&
                static_cast<unsigned char>(text[i + 1]) == mark_middle &&
                static_cast<unsigned char>(text[i + 2]) <= close_bracket) {
                return false;
            }
        }
    }
    // Only the runs of backslashes matter: the text between them is copied
    // in one piece, and not at all when nothing is marked.
    std::string out;
    std::size_t copied = 0;
    std::size_t i = text.find('\\');
    while (i != std::string::npos) {
        std::size_t run_end = i;
        while (run_end < text.size() && text[run_end] == '\\') {
            ++run_end;
        }
        if (run_end >= text.size()) {
            break;
        }
        const char c = text[run_end];
        // Backslashes pair off from the left, so only an odd run escapes the bracket. In "\\(" the
        // run is 2 and stays; in "\\\(" it is 3, the first two stay and the third goes into the
        // mark with the bracket.
        if ((run_end - i) % 2 == 1 && (c == '(' || c == ')' || c == '[' || c == ']')) {
            if (out.empty()) {
                out.reserve(text.size());
            }
            out.append(text, copied, run_end - 1 - copied); // without the escaping backslash
            out += "\xEE\x80";
            out += static_cast<char>(c == '(' ? open_paren
                                   : c == ')' ? close_paren
                                   : c == '[' ? open_bracket
                                              : close_bracket);
            copied = run_end + 1;
        }
        // Goes on behind the whole run; starting inside it would turn an even run into an odd one.
        i = text.find('\\', run_end);
    }
    // A replacement sets copied to at least 2, so 0 means that there was none and out is still
    // empty.
    if (copied == 0) {
        return false;
    }
    out.append(text, copied, std::string::npos);
    text.swap(out);
    return true;
}

std::string unmark(const std::string& text, bool as_written) {
    std::size_t at = text.find("\xEE\x80");
    if (at == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string::npos; at = text.find("\xEE\x80", at + 1)) {
        // In valid UTF-8 the third byte is at least 0x80, so the upper bound alone keeps the index
        // below within 0 to 3.
        if (at + 2 >= text.size() || static_cast<unsigned char>(text[at + 2]) > close_bracket) {
            continue;
        }
        static const char brackets[] = {'(', ')', '[', ']'};
        out.append(text, copied, at - copied);
        if (as_written) {
            out += '\\';
        }
        out += brackets[static_cast<unsigned char>(text[at + 2]) - open_paren];
        copied = at + 3;
        at += 2;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

MathExtension::MathExtension() : extension_(cmark_syntax_extension_new("tavrin-math")) {
    cmark_mem* mem = cmark_get_default_mem_allocator();
    cmark_llist* chars = nullptr;
    chars = cmark_llist_append(mem, chars, reinterpret_cast<void*>(static_cast<uintptr_t>('$')));
    chars = cmark_llist_append(mem, chars, reinterpret_cast<void*>(static_cast<uintptr_t>(mark_lead)));
    // The list belongs to the extension from here on and is freed with it.
    cmark_syntax_extension_set_special_inline_chars(extension_, chars);
    cmark_syntax_extension_set_match_inline_func(extension_, &MathExtension::match);
    // No free function is given, because this object owns the extension and not the other way
    // round. The extension keeps the address, so the object must not move.
    cmark_syntax_extension_set_private(extension_, this, nullptr);
}

MathExtension::~MathExtension() {
    cmark_syntax_extension_free(cmark_get_default_mem_allocator(), extension_);
}

// Both the keys of displays_ and block_ are bare node addresses, which the next document may use
// again; a stale block_ would apply old scan limits to new text. The limits themselves are set
// anew once match_at sees a block.
void MathExtension::reset() {
    displays_.clear();
    block_ = nullptr;
    marks_read_ = 0;
}

// Steps over the three bytes of one mark and counts it as read, so that marks_read can be compared
// with count_marks.
cmark_node* MathExtension::bracket_as_text(cmark_inline_parser* inline_parser, int start,
                                           unsigned char which) {
    static const char* const brackets[] = {"(", ")", "[", "]"};
    ++marks_read_;
    cmark_inline_parser_set_offset(inline_parser, start + 3);
    cmark_node* node = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(node, brackets[which - open_paren]);
    return node;
}

std::size_t count_marks(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\xEE\x80"); at != std::string::npos;
         at = text.find("\xEE\x80", at + 1)) {
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 2]) >= open_paren &&
            static_cast<unsigned char>(text[at + 2]) <= close_bracket) {
            ++count;
        }
    }
    return count;
}

// cmark calls a plain function pointer, so the object comes from the private pointer set in the
// constructor. Null means that the character is not taken, and the parser goes on with it itself.
cmark_node* MathExtension::match(cmark_syntax_extension* extension, cmark_parser*,
                                 cmark_node* parent, unsigned char character,
                                 cmark_inline_parser* inline_parser) {
    // The parser offers every run of text to every extension, whatever its
    // first character.
    if (character != '$' && character != mark_lead) {
        return nullptr;
    }
    auto* self = static_cast<MathExtension*>(cmark_syntax_extension_get_private(extension));
    return self->match_at(parent, inline_parser);
}

// Returns a node with the parser's offset moved behind the math. A '$' that opens nothing gives
// null and leaves the offset alone; a mark that opens nothing gives its bracket, since null would
// leave the private-use character in the text.
cmark_node* MathExtension::match_at(cmark_node* block, cmark_inline_parser* inline_parser) {
    const cmark_chunk* chunk = cmark_inline_parser_get_chunk(inline_parser);
    const unsigned char* data = chunk->data;
    const int len = chunk->len;
    const int start = cmark_inline_parser_get_offset(inline_parser);
    // Blocks live until the document is freed, so a block identifies its text.
    if (block_ != block) {
        block_ = block;
        // len + 1 means that no limit is known yet, as start is below len.
        no_dollar_after_ = no_double_dollar_after_ = no_paren_after_ = no_bracket_after_ = len + 1;
    }
    auto mark_at = [&](int i, unsigned char which) {
        return i + 2 < len && data[i] == mark_lead && data[i + 1] == mark_middle &&
               data[i + 2] == which;
    };

    enum class Kind { inline_dollar, display_dollar, inline_paren, display_bracket };
    Kind kind;
    int content_start;
    if (data[start] == '$') {
        if (start + 1 < len && data[start + 1] == '$') {
            kind = Kind::display_dollar;
            content_start = start + 2;
        } else {
            // "$ x$" is not math: the opener must touch its formula.
            if (start + 1 >= len || is_space(data[start + 1])) {
                return nullptr;
            }
            kind = Kind::inline_dollar;
            content_start = start + 1;
        }
    } else if (mark_at(start, open_paren)) {
        kind = Kind::inline_paren;
        content_start = start + 3;
    } else if (mark_at(start, open_bracket)) {
        kind = Kind::display_bracket;
        content_start = start + 3;
    } else if (mark_at(start, close_paren) || mark_at(start, close_bracket)) {
        return bracket_as_text(inline_parser, start, data[start + 2]);
    } else {
        return nullptr;
    }
    const bool bracket = kind == Kind::inline_paren || kind == Kind::display_bracket;

    // A reference, so that a failed search below records its limit for this kind alone.
    int& limit = kind == Kind::inline_dollar    ? no_dollar_after_
                 : kind == Kind::display_dollar ? no_double_dollar_after_
                 : kind == Kind::inline_paren   ? no_paren_after_
                                                : no_bracket_after_;
    if (start >= limit) {
        return bracket ? bracket_as_text(inline_parser, start, data[start + 2]) : nullptr;
    }

    int content_end = -1;
    int after = -1;
    if (kind == Kind::inline_paren || kind == Kind::display_bracket) {
        // Long paragraphs with an unclosed "\[" are common (changelogs): the
        // search for the closing mark jumps from one lead byte to the next.
        const unsigned char closer = kind == Kind::inline_paren ? close_paren : close_bracket;
        // Backslashes need no look here, since mark_tex_brackets has already settled which
        // brackets count.
        for (int i = content_start; i < len; ++i) {
            const void* lead = std::memchr(data + i, mark_lead, static_cast<std::size_t>(len - i));
            if (lead == nullptr) {
                break;
            }
            i = static_cast<int>(static_cast<const unsigned char*>(lead) - data);
            if (mark_at(i, closer)) {
                content_end = i;
                after = i + 3;
                break;
            }
        }
    } else {
        for (int i = content_start; i < len; ++i) {
            const unsigned char c = data[i];
            if (c == '\\') {
                ++i; // "\$" inside a formula is TeX's dollar sign
                continue;
            }
            if (kind == Kind::inline_dollar && c == '$') {
                // The closer must touch the formula as well: in "$5 and $6" the second '$' follows
                // a space, so both stay text.
                if (i > content_start && !is_space(data[i - 1])) {
                    content_end = i;
                    after = i + 1;
                    break;
                }
            } else if (kind == Kind::display_dollar && c == '$' && i + 1 < len &&
                       data[i + 1] == '$') {
                // An empty formula does not close: in "$$$$" the second pair is skipped and the
                // whole stays text.
                if (i > content_start) {
                    content_end = i;
                    after = i + 2;
                    break;
                }
                ++i;
            }
        }
    }
    if (content_end < 0) {
        // Later openers of this kind in this paragraph cannot close either.
        limit = start;
        return bracket ? bracket_as_text(inline_parser, start, data[start + 2]) : nullptr;
    }
    // Counts the delimiters as well as marks inside the formula: "\(x\)" is 7 bytes with marks at
    // 0 and 4, which makes 2.
    for (int i = start; i + 2 < after; ++i) {
        if (data[i] == mark_lead && data[i + 1] == mark_middle && data[i + 2] >= open_paren &&
            data[i + 2] <= close_bracket) {
            ++marks_read_;
        }
    }

    const std::string raw(reinterpret_cast<const char*>(data + content_start),
                          static_cast<std::size_t>(content_end - content_start));
    // Brackets inside the formula get their backslash back, because "\[" and "[" differ in TeX.
    const std::string tex = unmark(raw, true);
    cmark_inline_parser_set_offset(inline_parser, after);
    if (kind == Kind::inline_dollar || kind == Kind::inline_paren) {
        return html_inline("<span class=\"arithmatex\">\\(" + escape(tex) + "\\)</span>");
    }
    const std::string original =
        unmark(std::string(reinterpret_cast<const char*>(data + start),
                           static_cast<std::size_t>(after - start)),
               true);
    // The empty node is only a key to its entry; the TeX is stored unescaped, unlike inline math,
    // which is escaped above.
    cmark_node* node = html_inline(std::string());
    displays_.emplace(node, Display{tex, original});
    return node;
}

} // namespace tavrin::markdown
