/*
 * Reads attribute lists in braces, such as {#intro .wide k=v}, as inline syntax for cmark-gfm. The
 * parser calls match at a brace, which finds its object through the extension's private pointer
 * and hands over to match_at. That checks where the list stands, parses what is between the
 * braces, and returns an HTML inline node showing the source as text. The attributes wait in
 * found_ under that node, for whoever attaches them to an element.
 */
#include "services/markdown/attribute_lists.h"

#include "services/markdown/html_entities.h"
#include "services/markdown/math_extension.h"

#include <QRegularExpression>

#include <cmark-gfm.h>
#include <cmark-gfm/chunk.h>

#include <cstdint>

namespace tavrin::markdown {

namespace {

bool is_quote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QChar(0x201c) ||
           c == QChar(0x201d) || c == QChar(0x2018) || c == QChar(0x2019);
}

bool closes(QChar open, QChar c) {
    if (open == QLatin1Char('"') || open == QLatin1Char('\'')) {
        return c == open;
    }
    // Typographic quotes typed as such pair in either direction.
    if (open == QChar(0x201c) || open == QChar(0x201d)) {
        return c == QChar(0x201d) || c == QChar(0x201c);
    }
    return c == QChar(0x2019) || c == QChar(0x2018);
}

// An id or class name in the form without the colon: no quotes, no second
// '#', and for a class no '.', so that prose such as "{a.b}" stays text.
bool is_name(QStringView name, bool is_class) {
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        if (is_quote(c) || c == QLatin1Char('#') || (is_class && c == QLatin1Char('.'))) {
            return false;
        }
    }
    return true;
}

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The characters that end an element an inline list can follow: emphasis,
// code, links and images, strikethrough, autolinks and math.
bool ends_element(unsigned char c) {
    return c == '*' || c == '_' || c == '`' || c == ')' || c == ']' || c == '~' || c == '>' ||
           c == '$';
}

} // namespace

// A later id replaces the earlier one, while classes and pairs add up in order: {#a .x} merged
// with {#b .y} gives id b and classes x and y.
void Attributes::merge(const Attributes& later) {
    if (!later.id.isEmpty()) {
        id = later.id;
    }
    classes += later.classes;
    pairs.insert(pairs.end(), later.pairs.begin(), later.pairs.end());
}

// Each attribute brings its own leading space, so the result can follow a tag name directly, and
// an empty set adds nothing.
QString Attributes::html() const {
    QString out;
    if (!id.isEmpty()) {
        out += QLatin1String(" id=\"");
        out += escape_html(id);
        out += QLatin1Char('"');
    }
    if (!classes.isEmpty()) {
        out += QStringLiteral(" class=\"%1\"").arg(escape_html(classes.join(QLatin1Char(' '))));
    }
    for (const auto& [key, value] : pairs) {
        // Keys go in unescaped: the parser admits only ASCII letters, digits and a few signs that
        // need no escaping. Values may hold anything.
        out += QStringLiteral(" %1=\"%2\"").arg(key, escape_html(value));
    }
    return out;
}

// Takes the text between the braces, word by word: #intro .wide k="a b" gives id intro, class wide
// and the pair k with value a b. In the strict form one bad word refuses the whole list. A leading
// colon makes it lenient: words that fit no form are dropped, and the result is never absent,
// though it may be empty.
std::optional<Attributes> parse_attribute_list(const QString& inside) {
    static const QRegularExpression valid_key(QStringLiteral("^[A-Za-z_:][-A-Za-z0-9_:.]*$"));
    const bool lenient = inside.startsWith(QLatin1Char(':'));
    Attributes attributes;
    bool any = false;
    qsizetype i = lenient ? 1 : 0;
    const qsizetype n = inside.size();
    while (i < n) {
        while (i < n && inside.at(i).isSpace()) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        qsizetype start = i;
        // An equals sign ends the word as a space does, so #a=b arrives as the key #a, which
        // valid_key refuses.
        while (i < n && !inside.at(i).isSpace() && inside.at(i) != QLatin1Char('=')) {
            ++i;
        }
        const QString word = inside.mid(start, i - start);
        any = true;
        if (i < n && inside.at(i) == QLatin1Char('=')) {
            ++i;
            QString value;
            if (i < n && is_quote(inside.at(i))) {
                const QChar open = inside.at(i++);
                start = i;
                while (i < n && !closes(open, inside.at(i))) {
                    ++i;
                }
                value = inside.mid(start, i - start);
                if (i < n) {
                    ++i;
                } else if (!lenient) {
                    return std::nullopt; // an unclosed quote
                }
                // In the strict form a space or the end must follow the closing quote, so k="a"b
                // is refused; the lenient form goes on with b as a new word.
                if (!lenient && i < n && !inside.at(i).isSpace()) {
                    return std::nullopt;
                }
            } else {
                start = i;
                while (i < n && !inside.at(i).isSpace()) {
                    if (!lenient && is_quote(inside.at(i))) {
                        return std::nullopt;
                    }
                    ++i;
                }
                value = inside.mid(start, i - start);
                // Only a bare k= is refused here; k="" took the quoted branch and keeps its empty
                // value.
                if (!lenient && value.isEmpty()) {
                    return std::nullopt;
                }
            }
            if (valid_key.match(word).hasMatch()) {
                if (word == QLatin1String("id")) {
                    // The last id wins, whichever way it is written. This value does not pass
                    // through is_name, so id="a#b" is accepted where #a#b is not in the strict
                    // form.
                    attributes.id = value;
                } else if (word == QLatin1String("class")) {
                    attributes.classes += value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                } else {
                    attributes.pairs.emplace_back(word, value);
                }
            } else if (!lenient) {
                return std::nullopt;
            }
        } else if (word.startsWith(QLatin1Char('#')) && word.size() > 1 &&
                   (lenient || is_name(QStringView(word).mid(1), false))) {
            attributes.id = word.mid(1);
        } else if (word.startsWith(QLatin1Char('.')) && word.size() > 1 &&
                   (lenient || is_name(QStringView(word).mid(1), true))) {
            attributes.classes += word.mid(1);
        } else if (!lenient) {
            return std::nullopt;
        }
    }
    // Empty braces, or braces around spaces alone, stay text.
    if (!lenient && !any) {
        return std::nullopt;
    }
    return attributes;
}

AttributeListExtension::AttributeListExtension()
    : extension_(cmark_syntax_extension_new("tavrin-attribute-lists")) {
    cmark_mem* mem = cmark_get_default_mem_allocator();
    cmark_llist* chars = nullptr;
    // The list carries the character's code in the pointer itself; it is not an address.
    chars = cmark_llist_append(mem, chars, reinterpret_cast<void*>(static_cast<uintptr_t>('{')));
    cmark_syntax_extension_set_special_inline_chars(extension_, chars);
    cmark_syntax_extension_set_match_inline_func(extension_, &AttributeListExtension::match);
    // The extension holds this object's address without owning it, so the object must stay in
    // place as long as a parser uses the extension.
    cmark_syntax_extension_set_private(extension_, this, nullptr);
}

AttributeListExtension::~AttributeListExtension() {
    // This frees the list of special characters as well, so the allocator must be the one that
    // made it.
    cmark_syntax_extension_free(cmark_get_default_mem_allocator(), extension_);
}

cmark_node* AttributeListExtension::match(cmark_syntax_extension* extension, cmark_parser*,
                                          cmark_node* parent, unsigned char character,
                                          cmark_inline_parser* inline_parser) {
    // The parser offers every run of text to every extension.
    if (character != '{') {
        return nullptr;
    }
    auto* self =
        static_cast<AttributeListExtension*>(cmark_syntax_extension_get_private(extension));
    return self->match_at(parent, inline_parser);
}

// Returning nullptr leaves the brace to the parser as ordinary text, so the offset is not touched
// until the list is accepted.
cmark_node* AttributeListExtension::match_at(cmark_node* parent,
                                             cmark_inline_parser* inline_parser) {
    const cmark_chunk* chunk = cmark_inline_parser_get_chunk(inline_parser);
    const unsigned char* data = chunk->data;
    const int len = chunk->len;
    const int start = cmark_inline_parser_get_offset(inline_parser);
    if (start >= len || data[start] != '{') {
        return nullptr;
    }
    // A list holds no braces and no line break, so the text each opening
    // brace looks at ends at the next brace: the scans never overlap.
    int end = start + 1;
    // In "{a {#b}" the first brace stops at the second and is given up; the second then gets its
    // own call and finds "{#b}".
    while (end < len && data[end] != '{' && data[end] != '}' && data[end] != '\n' &&
           data[end] != '\r') {
        ++end;
    }
    if (end >= len || data[end] != '}') {
        return nullptr;
    }

    // Only the byte just before the brace is looked at, so a space between an element and its list
    // rules this case out.
    const bool after_element = start > 0 && ends_element(data[start - 1]);
    int before = start;
    while (before > 0 && (data[before - 1] == ' ' || data[before - 1] == '\t')) {
        --before;
    }
    const bool line_start = before == 0 || data[before - 1] == '\n';
    int after = end + 1;
    while (after < len && is_space(data[after])) {
        ++after;
    }
    const bool block_end = after == len;
    const cmark_node_type type = cmark_node_get_type(parent);
    // Three places are allowed: right after an element, as in *x*{.a}; at the end of a heading, as
    // in "Title {#t}"; and alone on the last line of a paragraph. Blanks around the list do not
    // matter in the last two. Anywhere else, braces in prose stay text.
    if (!after_element && !(type == CMARK_NODE_HEADING && block_end) &&
        !(type == CMARK_NODE_PARAGRAPH && line_start && block_end)) {
        return nullptr;
    }

    // TeX brackets were marked before parsing; a list has them as written.
    const std::string raw =
        unmark(std::string(reinterpret_cast<const char*>(data + start),
                           static_cast<std::size_t>(end + 1 - start)),
               true);
    const QString text = QString::fromStdString(raw);
    std::optional<Attributes> attributes = parse_attribute_list(text.mid(1, text.size() - 2));
    if (!attributes) {
        return nullptr;
    }
    // end counts bytes of the parser's own data, where brackets may still be marked, so the length
    // of raw must not be used here.
    cmark_inline_parser_set_offset(inline_parser, end + 1);
    cmark_node* node = cmark_node_new(CMARK_NODE_HTML_INLINE);
    // Shown as written wherever no element takes it.
    cmark_node_set_literal(node, escape_html(text).toUtf8().constData());
    // The node's address is only a key here; the node belongs to the tree, so an entry must not be
    // followed once the tree is freed.
    found_.emplace(node, Found{raw, std::move(*attributes)});
    return node;
}

} // namespace tavrin::markdown
