#pragma once

#include <QString>
#include <QStringList>

#include <cmark-gfm-extension_api.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::markdown {

// What an attribute list gives an element.
struct Attributes {
    QString id;
    QStringList classes;
    std::vector<std::pair<QString, QString>> pairs;

    bool empty() const { return id.isEmpty() && classes.isEmpty() && pairs.empty(); }
    // A later list adds to an earlier one; its id wins.
    void merge(const Attributes& later);
    // " id=\"...\" class=\"...\" key=\"...\"", values escaped.
    QString html() const;
};

// The text between the braces of an attribute list, as written. "{: ...}"
// (inside starting with ':') takes whatever words are attributes and drops
// the rest. "{...}" is a list only when every word is "#id", ".class" or
// "key=value" (quoted or not); otherwise it is ordinary text in braces, such
// as "{x}" in prose, and there is no result.
std::optional<Attributes> parse_attribute_list(const QString& inside);

// An inline extension that takes an attribute list where one can stand
// (right after an element, at the end of a heading, as the last line of a
// paragraph) raw, before smart punctuation, escapes or references touch its
// values. Each becomes an inline HTML node showing the list as written; the
// converter decides afterwards, from the finished tree, whether the list
// applies or goes back to ordinary text.
class AttributeListExtension {
public:
    AttributeListExtension();
    ~AttributeListExtension();
    AttributeListExtension(const AttributeListExtension&) = delete;
    AttributeListExtension& operator=(const AttributeListExtension&) = delete;

    cmark_syntax_extension* extension() const { return extension_; }

    // Forgets the lists of the previous parse.
    void reset() { found_.clear(); }

    struct Found {
        std::string raw; // "{...}" as written
        Attributes attributes;
    };
    // The lists taken during the last parse, by node.
    const std::unordered_map<cmark_node*, Found>& found() const { return found_; }

private:
    static cmark_node* match(cmark_syntax_extension* extension, cmark_parser* parser,
                             cmark_node* parent, unsigned char character,
                             cmark_inline_parser* inline_parser);
    cmark_node* match_at(cmark_node* parent, cmark_inline_parser* inline_parser);

    cmark_syntax_extension* extension_;
    std::unordered_map<cmark_node*, Found> found_;
};

} // namespace tavrin::markdown
