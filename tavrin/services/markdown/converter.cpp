#include "services/markdown/converter.h"

#include "services/markdown/attribute_lists.h"
#include "services/markdown/html_entities.h"
#include "services/markdown/math_extension.h"
#include "services/markdown/source_lines.h"

#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrin::markdown {

std::string place_tag_attributes(std::string_view html, const std::vector<std::string>& tags);

namespace {

// cmark-gfm keeps process-wide tables: the registry of syntax extensions,
// and the table of special inline characters, which every parse changes
// while it reads inlines (it adds the characters of its own extensions and
// takes them out again). Two parses at once, or a parse beside the
// registration, would read each other's characters; so registration and
// every parse hold this lock.
std::mutex& parse_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string literal_of(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text != nullptr ? std::string(text) : std::string();
}

QString qliteral(cmark_node* node) {
    return QString::fromUtf8(literal_of(node));
}

// A node's literal, fence info, address or title as the parser keeps it.
// The getters of the public interface make a terminated copy of every value
// that still points into the parsed text; a pass that only looks for a few
// bytes in every node reads the value where it is. The node layout comes
// from the development package of the very library release linked, whose
// soname names that release.
enum class NodeValue { literal, info, url, title };
std::string_view node_value(cmark_node* node, NodeValue which) {
    const cmark_chunk* chunk = nullptr;
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
        chunk = which == NodeValue::literal ? &node->as.literal : nullptr;
        break;
    case CMARK_NODE_CODE_BLOCK:
        chunk = which == NodeValue::literal ? &node->as.code.literal
                : which == NodeValue::info  ? &node->as.code.info
                                            : nullptr;
        break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
        chunk = which == NodeValue::url     ? &node->as.link.url
                : which == NodeValue::title ? &node->as.link.title
                                            : nullptr;
        break;
    default:
        break;
    }
    if (chunk == nullptr || chunk->data == nullptr || chunk->len <= 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(chunk->data), static_cast<std::size_t>(chunk->len)};
}

// Whether the text holds the needle. std::string::find stops at every
// occurrence of the needle's first character, which for "\n:" is every line.
bool contains(const std::string& text, std::string_view needle) {
    if (needle.size() == 2) {
        // The second characters here (':', '[') are the rarer ones.
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        for (const char* p = begin + 1; p < end; ++p) {
            p = static_cast<const char*>(
                std::memchr(p, needle[1], static_cast<std::size_t>(end - p)));
            if (p == nullptr) {
                return false;
            }
            if (p[-1] == needle[0]) {
                return true;
            }
        }
        return false;
    }
    return std::search(text.begin(), text.end(),
                       std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
           text.end();
}

bool is_line_break(cmark_node* node) {
    const cmark_node_type type = cmark_node_get_type(node);
    return type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK;
}

std::vector<cmark_node*> children_of(cmark_node* parent) {
    std::vector<cmark_node*> nodes;
    for (cmark_node* child = cmark_node_first_child(parent); child != nullptr;
         child = cmark_node_next(child)) {
        nodes.push_back(child);
    }
    return nodes;
}

// The nodes that the passes over a parsed tree look at, each list in
// document order, gathered in one walk. A pass that reshapes the tree (frees,
// moves or adds nodes) says so, and the next pass that asks gets lists
// gathered afresh; passes that only change literals keep them. So a plain
// document is walked once, however many extensions look at it. Walking into
// paragraphs and headings touches most of a document's nodes, and on a large
// document most of its time goes to waiting for memory: a pass that needs no
// inline node asks for the block lists alone, which a walk among the
// containers of blocks gathers.
class TreeIndex {
public:
    struct Wanted {
        bool texts = false;
        bool paragraphs = false;
        bool html_inlines = false;
        bool html_blocks = false;
        bool literals = false; // every node with a literal, an address or a title
    };

    TreeIndex(cmark_node* root, Wanted wanted)
        : root_(root)
        , wanted_(wanted) {}

    // inlines: the lists of inline nodes (texts, html_inlines, literals) are
    // wanted too; without it only the block lists are up to date.
    TreeIndex& fresh(bool inlines) {
        if (stale_ || (inlines && !inlines_gathered_)) {
            gather(inlines);
        }
        return *this;
    }
    void reshaped() { stale_ = true; }

    std::vector<cmark_node*> texts;
    std::vector<cmark_node*> paragraphs;
    std::vector<cmark_node*> html_inlines;
    std::vector<cmark_node*> html_blocks;
    std::vector<cmark_node*> literals;
    std::vector<cmark_node*> headings_and_html_blocks;
    std::vector<cmark_node*> footnote_definitions;

private:
    // Headings, HTML blocks, paragraphs and footnote definitions stand only
    // in the containers of blocks.
    static bool holds_blocks(cmark_node* node) {
        switch (static_cast<cmark_node_type>(node->type)) {
        case CMARK_NODE_DOCUMENT:
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_LIST:
        case CMARK_NODE_ITEM:
        case CMARK_NODE_FOOTNOTE_DEFINITION:
        case CMARK_NODE_CUSTOM_BLOCK:
            return true;
        default:
            return false;
        }
    }

    void gather(bool inlines) {
        for (auto* list : {&texts, &paragraphs, &html_inlines, &html_blocks, &literals,
                           &headings_and_html_blocks, &footnote_definitions}) {
            list->clear();
        }
        // The tree's own child, sibling and parent pointers, read in place
        // like node_value: this walk may visit every node of the document.
        cmark_node* node = root_;
        while (node != nullptr) {
            visit(node);
            if (node->first_child != nullptr && (inlines || holds_blocks(node))) {
                node = node->first_child;
                continue;
            }
            while (node != root_ && node->next == nullptr) {
                node = node->parent;
            }
            node = node == root_ ? nullptr : node->next;
        }
        stale_ = false;
        inlines_gathered_ = inlines;
    }

    // Inline nodes are met only by a walk that goes into the blocks.
    void visit(cmark_node* node) {
        switch (static_cast<cmark_node_type>(node->type)) {
        case CMARK_NODE_TEXT:
            if (wanted_.texts) {
                texts.push_back(node);
            }
            if (wanted_.literals) {
                literals.push_back(node);
            }
            break;
        case CMARK_NODE_PARAGRAPH:
            if (wanted_.paragraphs) {
                paragraphs.push_back(node);
            }
            break;
        case CMARK_NODE_HTML_INLINE:
            if (wanted_.html_inlines) {
                html_inlines.push_back(node);
            }
            if (wanted_.literals) {
                literals.push_back(node);
            }
            break;
        case CMARK_NODE_HTML_BLOCK:
            if (wanted_.html_blocks) {
                html_blocks.push_back(node);
            }
            if (wanted_.literals) {
                literals.push_back(node);
            }
            headings_and_html_blocks.push_back(node);
            break;
        case CMARK_NODE_HEADING:
            headings_and_html_blocks.push_back(node);
            break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            footnote_definitions.push_back(node);
            break;
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            if (wanted_.literals) {
                literals.push_back(node);
            }
            break;
        default:
            break;
        }
    }

    cmark_node* root_;
    Wanted wanted_;
    bool stale_ = true;
    bool inlines_gathered_ = false;
};

cmark_node* make_node(cmark_node_type type, const std::string& literal) {
    cmark_node* node = cmark_node_new(type);
    cmark_node_set_literal(node, literal.c_str());
    return node;
}

void replace_node(cmark_node* old_node, cmark_node* new_node) {
    cmark_node_insert_before(old_node, new_node);
    cmark_node_unlink(old_node);
    cmark_node_free(old_node);
}

// Joins neighbouring text nodes. cmark_consolidate_text_nodes of this
// cmark-gfm release can leave a freed literal behind, so the joining is
// done here, by copying. Tells whether it joined any.
bool consolidate_text(const std::vector<cmark_node*>& texts) {
    std::vector<cmark_node*> merged_nodes;
    for (cmark_node* node : texts) {
        if (cmark_node_parent(node) == nullptr) {
            continue; // already merged into the node before it, and freed
        }
        cmark_node* next = cmark_node_next(node);
        if (next == nullptr || cmark_node_get_type(next) != CMARK_NODE_TEXT) {
            continue;
        }
        std::string joined = literal_of(node);
        while (next != nullptr && cmark_node_get_type(next) == CMARK_NODE_TEXT) {
            joined += literal_of(next);
            cmark_node* merged = next;
            next = cmark_node_next(next);
            cmark_node_unlink(merged);
            // Freed after the walk: later entries of the list point at it.
            merged_nodes.push_back(merged);
        }
        cmark_node_set_literal(node, joined.c_str());
    }
    for (cmark_node* node : merged_nodes) {
        cmark_node_free(node);
    }
    return !merged_nodes.empty();
}

// The text a heading or link shows, without markup.
QString plain_text(cmark_node* node) {
    QString text;
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
         child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            text += qliteral(child);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += QLatin1Char(' ');
            break;
        case CMARK_NODE_HTML_INLINE:
            break;
        default:
            text += plain_text(child);
        }
    }
    return text;
}

// Puts the attributes into the first tag of an HTML fragment.
std::string with_attributes(const std::string& html, const Attributes& attributes) {
    const std::size_t open = html.find('<');
    if (open == std::string::npos) {
        return html;
    }
    std::size_t end = open + 1;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) != 0)) {
        ++end;
    }
    return html.substr(0, end) + attributes.html().toStdString() + html.substr(end);
}

} // namespace

const char* const Converter::core_extensions[4] = {"table", "strikethrough", "autolink", "tasklist"};

int Converter::cmark_options() {
    return CMARK_OPT_SMART | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
}

std::string Converter::bare_cmark_html(const std::string& text) {
    const std::lock_guard<std::mutex> lock(parse_mutex());
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(cmark_options());
    for (const char* name : core_extensions) {
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    char* html = cmark_render_html(root, cmark_options(), cmark_parser_get_syntax_extensions(parser));
    std::string out(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(root);
    cmark_parser_free(parser);
    return out;
}

namespace {

// "<tag ... markdown="1" ...>" at the start of an HTML block.
struct MarkedOpening {
    QString name; // lower case
    QString tag;  // the opening tag without the markdown attribute
    qsizetype end; // just after the tag
    bool span;    // markdown="span": inline content only
};

std::optional<MarkedOpening> marked_opening(const QString& literal) {
    static const QRegularExpression markdown_attribute(QStringLiteral(
        "^(\\s*<([A-Za-z][A-Za-z0-9-]*)\\b[^>]*?)\\s+markdown\\s*=\\s*"
        "(?:\"(1|block|span)\"|'(1|block|span)'|(1|block|span)(?=[\\s/>]))([^>]*>)"));
    const QRegularExpressionMatch m = markdown_attribute.match(literal);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QString value = m.captured(3) + m.captured(4) + m.captured(5);
    return MarkedOpening{m.captured(2).toLower(), m.captured(1) + m.captured(6), m.capturedEnd(),
                         value == QLatin1String("span")};
}

bool is_tag_name_char(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-');
}

// Calls visit(start, end, lower-case name, closing, self_closing) for each
// tag of the HTML from `from` on, until visit returns false.
template <typename Visit>
void for_each_tag(const QString& html, qsizetype from, Visit visit) {
    qsizetype i = from;
    const qsizetype n = html.size();
    while ((i = html.indexOf(QLatin1Char('<'), i)) >= 0) {
        qsizetype j = i + 1;
        const bool closing = j < n && html.at(j) == QLatin1Char('/');
        if (closing) {
            ++j;
        }
        const qsizetype name_start = j;
        if (j >= n || !html.at(j).isLetter()) {
            ++i;
            continue;
        }
        while (j < n && is_tag_name_char(html.at(j))) {
            ++j;
        }
        const qsizetype end = html.indexOf(QLatin1Char('>'), j);
        if (end < 0) {
            return;
        }
        const bool self_closing = html.at(end - 1) == QLatin1Char('/');
        if (!visit(i, end + 1, html.mid(name_start, j - name_start).toLower(), closing,
                   self_closing)) {
            return;
        }
        i = end + 1;
    }
}

// The start and end of the tag that closes an element named `name` whose
// content starts at `from`, elements of the same name inside it counted.
std::optional<std::pair<qsizetype, qsizetype>> closing_tag(const QString& html, qsizetype from,
                                                           const QString& name) {
    int depth = 1;
    std::optional<std::pair<qsizetype, qsizetype>> found;
    for_each_tag(html, from,
                 [&](qsizetype start, qsizetype end, const QString& tag, bool closing,
                     bool self_closing) {
                     if (tag != name || self_closing) {
                         return true;
                     }
                     depth += closing ? -1 : 1;
                     if (depth == 0) {
                         found.emplace(start, end);
                         return false;
                     }
                     return true;
                 });
    return found;
}

// A marked element whose content runs over blank lines: an HTML block ends
// at a blank line, so the element opens in one block and closes in a later
// block of the same parent.
struct MarkedRegion {
    cmark_node* opening;
    MarkedOpening tag;
    cmark_node* closing;
    qsizetype close; // where the closing tag starts in the closing block
};

// One walk over the blocks from `first` to the end of its parent, with one
// depth count per tag name, so that unclosed elements cost no rescans.
void find_marked_regions(cmark_node* first, std::vector<MarkedRegion>& regions) {
    struct Open {
        cmark_node* opening;
        MarkedOpening tag;
        int base;
    };
    std::vector<Open> open;
    QHash<QString, std::vector<std::size_t>> open_by_name;
    QHash<QString, int> depth;
    auto drop_from = [&](std::size_t index) {
        while (open.size() > index) {
            open_by_name[open.back().tag.name].pop_back();
            open.pop_back();
        }
    };
    for (cmark_node* block = first; block != nullptr; block = cmark_node_next(block)) {
        if (cmark_node_get_type(block) != CMARK_NODE_HTML_BLOCK) {
            continue;
        }
        const QString literal = qliteral(block);
        qsizetype from = 0;
        if (literal.contains(QLatin1String("markdown"))) {
            if (std::optional<MarkedOpening> tag = marked_opening(literal)) {
                int& d = depth[tag->name];
                open_by_name[tag->name].push_back(open.size());
                open.push_back({block, *tag, d});
                ++d;
                from = tag->end;
            }
        }
        if (open.empty()) {
            continue;
        }
        for_each_tag(literal, from,
                     [&](qsizetype start, qsizetype, const QString& name, bool closing,
                         bool self_closing) {
                         const auto by_name = open_by_name.find(name);
                         if (self_closing || by_name == open_by_name.end() ||
                             by_name->empty()) {
                             return true;
                         }
                         int& d = depth[name];
                         if (!closing) {
                             ++d;
                             return true;
                         }
                         --d;
                         const std::size_t index = by_name->back();
                         if (d == open[index].base) {
                             if (open[index].opening != block) {
                                 regions.push_back(
                                     {open[index].opening, open[index].tag, block, start});
                             }
                             // Elements opened inside it and still open cannot
                             // cross its end.
                             drop_from(index);
                         }
                         return !open.empty();
                     });
    }
}

// Where the marked regions of one fragment go.
struct MarkedRegions {
    // Inside a container the blocks between are Markdown already: the rest
    // of the opening block and the start of the closing one are converted
    // where they are.
    std::unordered_map<cmark_node*, MarkedOpening> openings;
    std::unordered_map<cmark_node*, qsizetype> closings;
    // At the top of the fragment the text as written is at hand: the whole
    // region is gathered into its opening block and converted as one, so
    // that a list or a quote may run over its blank lines.
    struct Whole {
        MarkedOpening tag;
        std::string inner; // as written, between the tags
        std::string tail;  // the closing tag and the rest of its block
    };
    std::unordered_map<cmark_node*, Whole> whole;
    // The last line of each gathered block, for an attribute list under it.
    std::unordered_map<cmark_node*, int> end_lines;

    int end_line(cmark_node* block) const {
        const auto it = end_lines.find(block);
        return it != end_lines.end() ? it->second : cmark_node_get_end_line(block);
    }
};

} // namespace

struct Converter::Impl {
    MathExtension math;
    AttributeListExtension attribute_lists;
    std::vector<cmark_syntax_extension*> core;

    struct Heading {
        int level;
        QString id;
        QString title;
        int line;
    };
    // State of one document, shared with the fragments inside markdown="1"
    // blocks.
    struct Document {
        QSet<QString> used_ids;
        QHash<QString, int> next_suffix;
        // Attributes for the opening tags marked in the text (headings and
        // inline elements), by marker number.
        std::vector<std::string> tags;
        std::vector<Heading> headings;
        std::vector<std::pair<QString, QString>> abbreviations;
        QRegularExpression abbreviation_pattern;
        bool marked = false;
        // Whether the top-level fragment marks its blocks with their lines,
        // and those lines.
        bool source_lines = false;
        std::vector<int> block_lines;
    };

    // The line of the top-level block whose inner Markdown is being
    // converted; 0 at the top level, where a node's own line counts.
    int enclosing_line = 0;

    // Blocks taken out of the tree whose text other nodes still share; freed
    // once the fragment is written out.
    std::vector<cmark_node*> graveyard;

    // Where the attribute lists of one fragment go. Headings keep theirs for
    // the heading pass, which writes the id. Other blocks get theirs only
    // after that pass, since writing a block out fixes the headings inside
    // it (a heading in a quote or a list item would lose its id).
    struct Placements {
        std::unordered_map<cmark_node*, Attributes> headings;
        std::vector<std::pair<cmark_node*, Attributes>> blocks;
        std::unordered_map<cmark_node*, std::size_t> block_index;

        void add_block(cmark_node* block, const Attributes& attributes) {
            const auto [it, added] = block_index.emplace(block, blocks.size());
            if (added) {
                blocks.emplace_back(block, attributes);
            } else {
                blocks[it->second].second.merge(attributes);
            }
        }
    };

    Impl() {
        // Renderers are made on worker threads too.
        const std::lock_guard<std::mutex> lock(parse_mutex());
        cmark_gfm_core_extensions_ensure_registered();
        for (const char* name : core_extensions) {
            core.push_back(cmark_find_syntax_extension(name));
        }
    }

    // inline_only: the paragraphs of the fragment give their content alone.
    std::string convert_fragment(std::string text, Document& doc, bool top_level,
                                 bool inline_only = false);

    // Passes over the parsed tree.
    // Each pass takes the nodes it looks at from the index, and those that
    // may reshape the tree tell whether they did.
    void place_display_math(const std::vector<cmark_node*>& html_inlines);
    static void unmark_nodes(const std::vector<cmark_node*>& nodes);
    bool build_definition_lists(const std::vector<cmark_node*>& paragraphs,
                                cmark_llist* extensions);
    static bool apply_abbreviations(const std::vector<cmark_node*>& texts, const Document& doc);
    bool find_marked_html(cmark_node* root, const std::vector<cmark_node*>& html_blocks,
                          const std::string& text, MarkedRegions& regions);
    void apply_attribute_lists(const std::vector<cmark_node*>& html_inlines,
                               cmark_llist* extensions, Document& doc, const MarkedRegions& regions,
                               Placements& placements);
    void restore_attribute_list(cmark_node* node, const std::string& raw);
    void place_block_attributes(const Placements& placements, cmark_llist* extensions);
    void headings_and_html_blocks(const TreeIndex& index, cmark_llist* extensions, Document& doc,
                                  const MarkedRegions& regions, const Placements& placements);
    std::string convert_marked_html(const QString& literal, Document& doc);

    // A marker at the start of an element's content tells where its
    // attributes go once the page is written: "<h2>" + marker becomes
    // "<h2 id=...>".
    static void mark_tag(cmark_node* element, const Attributes& attributes, Document& doc) {
        const std::string marker = "\x02" + std::to_string(doc.tags.size()) + "\x03";
        doc.tags.push_back(attributes.html().toStdString());
        cmark_node* mark = make_node(CMARK_NODE_HTML_INLINE, marker);
        if (cmark_node* first = cmark_node_first_child(element)) {
            cmark_node_insert_before(first, mark);
        } else {
            cmark_node_append_child(element, mark);
        }
    }

    std::string render(cmark_node* node, cmark_llist* extensions) const {
        char* html = cmark_render_html(node, cmark_options(), extensions);
        std::string out(html);
        cmark_get_default_mem_allocator()->free(html);
        return out;
    }

    std::string render_inlines(const std::vector<cmark_node*>& nodes, cmark_llist* extensions) {
        // The renderer looks at a paragraph's parents, so it needs a document.
        cmark_node* document = cmark_node_new(CMARK_NODE_DOCUMENT);
        cmark_node* holder = cmark_node_new(CMARK_NODE_PARAGRAPH);
        cmark_node_append_child(document, holder);
        for (cmark_node* node : nodes) {
            cmark_node_unlink(node);
            cmark_node_append_child(holder, node);
        }
        std::string html = render(document, extensions);
        cmark_node_free(document);
        // "<p>...</p>\n"
        if (html.size() >= 8) {
            html = html.substr(3, html.size() - 8);
        }
        return html;
    }
};

Converter::Converter() : impl_(std::make_unique<Impl>()) {}
Converter::~Converter() = default;

Conversion Converter::convert(const QString& text, bool source_lines) {
    const std::lock_guard<std::mutex> lock(parse_mutex());
    Impl::Document doc;
    doc.source_lines = source_lines;
    std::string body = impl_->convert_fragment(text.toUtf8().toStdString(), doc, true);

    // The same nesting as the outline: each heading goes under the nearest
    // earlier one of a lower level.
    struct Entry {
        const Impl::Heading* heading;
        std::vector<std::size_t> children;
    };
    std::vector<Entry> entries{{nullptr, {}}};
    std::vector<std::size_t> stack;
    for (const Impl::Heading& heading : doc.headings) {
        while (!stack.empty() && entries[stack.back()].heading->level >= heading.level) {
            stack.pop_back();
        }
        entries.push_back({&heading, {}});
        entries[stack.empty() ? 0 : stack.back()].children.push_back(entries.size() - 1);
        stack.push_back(entries.size() - 1);
    }
    QString toc = QStringLiteral("<div class=\"toc\">\n");
    toc.reserve(64 + static_cast<qsizetype>(doc.headings.size()) * 64);
    std::function<void(std::size_t)> write_list = [&](std::size_t parent) {
        toc += QLatin1String("<ul>\n");
        for (const std::size_t child : entries[parent].children) {
            const Impl::Heading& heading = *entries[child].heading;
            toc += QLatin1String("<li><a href=\"#");
            toc += escape_html(heading.id);
            toc += QLatin1String("\">");
            toc += escape_html(heading.title);
            toc += QLatin1String("</a>");
            if (!entries[child].children.empty()) {
                toc += QLatin1Char('\n');
                write_list(child);
            }
            toc += QLatin1String("</li>\n");
        }
        toc += QLatin1String("</ul>\n");
    };
    write_list(0);
    toc += QLatin1String("</div>\n");
    std::vector<HeadingAnchor> anchors;
    anchors.reserve(doc.headings.size());
    for (const Impl::Heading& heading : doc.headings) {
        anchors.push_back({heading.id, heading.line});
    }
    return {std::move(body), toc, std::move(anchors), std::move(doc.block_lines)};
}

std::string Converter::Impl::convert_fragment(std::string text, Document& doc, bool top_level,
                                              bool inline_only) {
    if (top_level) {
        // Abbreviation definitions are lines of their own, outside fences.
        if (contains(text, "*[")) {
            static const QRegularExpression definition(
                QStringLiteral("^ {0,3}\\*\\[([^\\]]+)\\]:[ \\t]*(.*)$"));
            static const QRegularExpression fence(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
            QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
            QString open_fence;
            // Both patterns start with "```", "~~~" or "*[" after at most
            // three spaces; other lines need no match.
            const auto may_match = [](const QString& line) {
                qsizetype i = 0;
                while (i < 3 && i < line.size() && line.at(i) == QLatin1Char(' ')) {
                    ++i;
                }
                const QStringView rest = QStringView(line).mid(i);
                return rest.startsWith(QLatin1String("```")) ||
                       rest.startsWith(QLatin1String("~~~")) ||
                       rest.startsWith(QLatin1String("*["));
            };
            for (QString& line : lines) {
                if (!may_match(line)) {
                    continue;
                }
                const QRegularExpressionMatch f = fence.match(line);
                if (f.hasMatch()) {
                    const QString marker = f.captured(1);
                    if (open_fence.isEmpty()) {
                        open_fence = marker;
                    } else if (marker.at(0) == open_fence.at(0) && marker.size() >= open_fence.size()) {
                        open_fence.clear();
                    }
                    continue;
                }
                if (!open_fence.isEmpty()) {
                    continue;
                }
                const QRegularExpressionMatch m = definition.match(line);
                if (m.hasMatch()) {
                    doc.abbreviations.emplace_back(m.captured(1), m.captured(2).trimmed());
                    line.clear();
                }
            }
            if (!doc.abbreviations.empty()) {
                text = lines.join(QLatin1Char('\n')).toStdString();
                std::vector<std::pair<QString, QString>> sorted = doc.abbreviations;
                std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
                    return a.first.size() > b.first.size();
                });
                QStringList alternatives;
                for (const auto& [abbreviation, title] : sorted) {
                    alternatives += QRegularExpression::escape(abbreviation);
                }
                doc.abbreviation_pattern = QRegularExpression(
                    QStringLiteral("(?<![\\p{L}\\p{N}_])(?:%1)(?![\\p{L}\\p{N}_])")
                        .arg(alternatives.join(QLatin1Char('|'))));
            }
        }
        if (text.find('\\') != std::string::npos) {
            doc.marked = mark_tex_brackets(text);
        }
    } else if (doc.marked) {
        mark_tex_brackets(text);
    }

    // A fragment inside a markdown="1" block keeps its own graveyard.
    std::vector<cmark_node*> outer_graveyard;
    outer_graveyard.swap(graveyard);

    // The extensions keep what they found by node, and nodes of an earlier
    // parse may since have been freed and their memory reused.
    math.reset();
    attribute_lists.reset();
    const bool braces = text.find('{') != std::string::npos;
    // Math starts at a dollar sign or at a TeX bracket mark, found by its
    // lead byte. Without either the extension would only turn every run of
    // text down; attached, its characters would still split the runs into
    // nodes that the parser then joins again.
    const bool math_possible =
        text.find('$') != std::string::npos || text.find('\xEE') != std::string::npos;

    cmark_parser* parser = cmark_parser_new(cmark_options());
    if (math_possible) {
        cmark_parser_attach_syntax_extension(parser, math.extension());
    }
    if (braces) {
        cmark_parser_attach_syntax_extension(parser, attribute_lists.extension());
    }
    for (cmark_syntax_extension* extension : core) {
        cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser);

    // Marks that the math extension did not read stand in code, raw HTML,
    // addresses or titles, and only then does every node need a look.
    const bool marks_left = doc.marked && math.marks_read() != count_marks(text);
    const bool marked_html = contains(text, "markdown");
    const bool definitions = contains(text, "\n:") || text.rfind(":", 0) == 0;
    const bool abbreviations = !doc.abbreviations.empty();
    TreeIndex::Wanted wanted;
    wanted.texts = definitions || abbreviations;
    wanted.paragraphs = definitions;
    wanted.html_inlines = !math.displays().empty() || !attribute_lists.found().empty();
    wanted.html_blocks = marked_html;
    wanted.literals = marks_left;
    TreeIndex index(root, wanted);

    MarkedRegions regions;
    if (marked_html && find_marked_html(root, index.fresh(false).html_blocks, text, regions)) {
        index.reshaped();
    }
    // The text passes look at whole runs of text; the parser leaves them in
    // pieces wherever a special character stopped it.
    if (wanted.texts && consolidate_text(index.fresh(true).texts)) {
        index.reshaped();
    }
    if (!math.displays().empty()) {
        place_display_math(index.fresh(true).html_inlines);
        index.reshaped();
    }
    if (marks_left) {
        unmark_nodes(index.fresh(true).literals);
    }
    if (definitions && build_definition_lists(index.fresh(false).paragraphs, extensions)) {
        index.reshaped();
    }
    if (abbreviations && apply_abbreviations(index.fresh(true).texts, doc)) {
        index.reshaped();
    }
    Placements placements;
    if (!attribute_lists.found().empty()) {
        apply_attribute_lists(index.fresh(true).html_inlines, extensions, doc, regions, placements);
        index.reshaped();
    }
    headings_and_html_blocks(index.fresh(false), extensions, doc, regions, placements);
    place_block_attributes(placements, extensions);

    std::string html;
    if (inline_only) {
        for (cmark_node* block : children_of(root)) {
            std::string part = render(block, extensions);
            if (cmark_node_get_type(block) == CMARK_NODE_PARAGRAPH && part.size() >= 8 &&
                part.compare(0, 3, "<p>") == 0) {
                // "<p>...</p>\n"
                part = part.substr(3, part.size() - 8);
                if (!html.empty() && html.back() != '\n') {
                    html += '\n';
                }
            }
            html += part;
        }
        html = place_tag_attributes(html, doc.tags);
    } else {
        // Straight from the renderer's buffer: the page is written once.
        const bool lines = top_level && doc.source_lines;
        char* rendered = cmark_render_html(
            root, lines ? cmark_options() | CMARK_OPT_SOURCEPOS : cmark_options(), extensions);
        html = lines ? place_tag_attributes(take_source_positions(rendered, doc.block_lines),
                                            doc.tags)
                     : place_tag_attributes(rendered, doc.tags);
        cmark_get_default_mem_allocator()->free(rendered);
    }
    cmark_node_free(root);
    for (cmark_node* node : graveyard) {
        cmark_node_free(node);
    }
    graveyard.swap(outer_graveyard);
    cmark_parser_free(parser);
    return html;
}

void Converter::Impl::place_display_math(const std::vector<cmark_node*>& html_inlines) {
    const auto& displays = math.displays();
    // Each parent once: a paragraph is replaced when it is done, so a second
    // visit would find it freed.
    std::vector<cmark_node*> blocks;
    std::unordered_set<cmark_node*> seen;
    for (cmark_node* node : html_inlines) {
        if (displays.count(node) != 0) {
            cmark_node* parent = cmark_node_parent(node);
            if (seen.insert(parent).second) {
                blocks.push_back(parent);
            }
        }
    }
    // Display math that does not stand on its own lines stays as written.
    auto as_text = [&displays](cmark_node* node) {
        cmark_node* text = make_node(CMARK_NODE_TEXT, displays.at(node).original);
        replace_node(node, text);
        return text;
    };
    for (cmark_node* block : blocks) {
        std::vector<std::vector<cmark_node*>> lines(1);
        for (cmark_node* child : children_of(block)) {
            if (is_line_break(child)) {
                lines.emplace_back();
            } else {
                lines.back().push_back(child);
            }
        }
        const bool paragraph = cmark_node_get_type(block) == CMARK_NODE_PARAGRAPH;
        std::vector<cmark_node*> standalone(lines.size(), nullptr);
        bool any = false;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            cmark_node* found = nullptr;
            bool only = paragraph;
            for (cmark_node* node : lines[l]) {
                if (displays.count(node) != 0 && found == nullptr) {
                    found = node;
                } else if (cmark_node_get_type(node) != CMARK_NODE_TEXT ||
                           !qliteral(node).trimmed().isEmpty()) {
                    only = false;
                }
            }
            if (only && found != nullptr) {
                standalone[l] = found;
                any = true;
                continue;
            }
            for (cmark_node*& node : lines[l]) {
                if (displays.count(node) != 0) {
                    node = as_text(node);
                }
            }
        }
        if (!any) {
            continue;
        }
        // Display lines become blocks; the lines between them stay
        // paragraphs of their own.
        std::vector<cmark_node*> pending;
        auto flush = [&pending, block] {
            if (pending.empty()) {
                return;
            }
            cmark_node* part = cmark_node_new(CMARK_NODE_PARAGRAPH);
            for (cmark_node* node : pending) {
                cmark_node_unlink(node);
                cmark_node_append_child(part, node);
            }
            cmark_node_insert_before(block, part);
            pending.clear();
        };
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (standalone[l] != nullptr) {
                flush();
                const QString tex = QString::fromStdString(displays.at(standalone[l]).tex);
                cmark_node_insert_before(
                    block, make_node(CMARK_NODE_HTML_BLOCK, "<div class=\"arithmatex\">\\[" +
                                                                escape_html(tex).toStdString() +
                                                                "\\]</div>\n"));
                continue;
            }
            if (!pending.empty()) {
                pending.push_back(cmark_node_new(CMARK_NODE_SOFTBREAK));
            }
            pending.insert(pending.end(), lines[l].begin(), lines[l].end());
        }
        flush();
        // The moved text still points into the paragraph's own buffer, so
        // the paragraph lives until the document has been written out.
        cmark_node_unlink(block);
        graveyard.push_back(block);
    }
}

void Converter::Impl::unmark_nodes(const std::vector<cmark_node*>& nodes) {
    auto has_mark = [](cmark_node* node, NodeValue which) {
        return node_value(node, which).find("\xEE\x80") != std::string_view::npos;
    };
    for (cmark_node* node : nodes) {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
            if (has_mark(node, NodeValue::url)) {
                cmark_node_set_url(node, unmark(cmark_node_get_url(node), false).c_str());
            }
            if (has_mark(node, NodeValue::title)) {
                cmark_node_set_title(node, unmark(cmark_node_get_title(node), false).c_str());
            }
            continue;
        }
        if (has_mark(node, NodeValue::literal)) {
            // Text as the parser would have read it; code and HTML as written.
            cmark_node_set_literal(
                node, unmark(cmark_node_get_literal(node), type != CMARK_NODE_TEXT).c_str());
        }
        if (type == CMARK_NODE_CODE_BLOCK && has_mark(node, NodeValue::info)) {
            cmark_node_set_fence_info(node, unmark(cmark_node_get_fence_info(node), true).c_str());
        }
    }
}

bool Converter::Impl::build_definition_lists(const std::vector<cmark_node*>& paragraphs,
                                             cmark_llist* extensions) {
    bool built = false;
    auto starts_definition = [](const std::vector<cmark_node*>& line) {
        if (line.empty() || cmark_node_get_type(line.front()) != CMARK_NODE_TEXT) {
            return false;
        }
        const std::string text = literal_of(line.front());
        return text.size() >= 2 && text[0] == ':' && (text[1] == ' ' || text[1] == '\t');
    };
    auto split_lines = [](cmark_node* paragraph) {
        std::vector<std::vector<cmark_node*>> lines(1);
        for (cmark_node* child : children_of(paragraph)) {
            if (cmark_node_get_type(child) == CMARK_NODE_SOFTBREAK) {
                lines.emplace_back();
            } else {
                lines.back().push_back(child);
            }
        }
        return lines;
    };
    for (cmark_node* paragraph : paragraphs) {
        std::vector<std::vector<cmark_node*>> lines = split_lines(paragraph);
        std::size_t first = 0;
        while (first < lines.size() && !starts_definition(lines[first])) {
            ++first;
        }
        if (first == lines.size()) {
            continue;
        }
        std::vector<std::vector<cmark_node*>> terms(lines.begin(), lines.begin() + first);
        cmark_node* term_paragraph = nullptr;
        if (terms.empty()) {
            // "Term", a blank line, then ": definition".
            cmark_node* previous = cmark_node_previous(paragraph);
            if (previous == nullptr || cmark_node_get_type(previous) != CMARK_NODE_PARAGRAPH) {
                continue;
            }
            term_paragraph = previous;
            terms = split_lines(previous);
        }
        std::string html = "<dl>\n";
        for (const auto& term : terms) {
            html += "<dt>" + render_inlines(term, extensions) + "</dt>\n";
        }
        std::vector<cmark_node*> definition;
        auto close_definition = [&] {
            if (!definition.empty()) {
                html += "<dd>" + render_inlines(definition, extensions) + "</dd>\n";
                definition.clear();
            }
        };
        for (std::size_t l = first; l < lines.size(); ++l) {
            std::vector<cmark_node*> line = lines[l];
            if (starts_definition(line)) {
                close_definition();
                cmark_node* text = line.front();
                std::string rest = literal_of(text).substr(2);
                rest.erase(0, rest.find_first_not_of(" \t"));
                cmark_node_set_literal(text, rest.c_str());
            } else {
                definition.push_back(cmark_node_new(CMARK_NODE_SOFTBREAK));
            }
            definition.insert(definition.end(), line.begin(), line.end());
        }
        close_definition();
        html += "</dl>\n";
        replace_node(paragraph, make_node(CMARK_NODE_HTML_BLOCK, html));
        if (term_paragraph != nullptr) {
            cmark_node_unlink(term_paragraph);
            cmark_node_free(term_paragraph);
        }
        built = true;
    }
    return built;
}

bool Converter::Impl::apply_abbreviations(const std::vector<cmark_node*>& texts,
                                          const Document& doc) {
    bool applied = false;
    for (cmark_node* text : texts) {
        // Not inside a link that shows its own address.
        bool in_url = false;
        for (cmark_node* up = cmark_node_parent(text); up != nullptr; up = cmark_node_parent(up)) {
            if (cmark_node_get_type(up) == CMARK_NODE_LINK) {
                const QString url = QString::fromUtf8(cmark_node_get_url(up));
                const QString shown = plain_text(up);
                in_url = url == shown || url == QStringLiteral("mailto:") + shown ||
                         url == QStringLiteral("http://") + shown;
                break;
            }
        }
        if (in_url) {
            continue;
        }
        const QString literal = qliteral(text);
        QRegularExpressionMatchIterator it = doc.abbreviation_pattern.globalMatch(literal);
        if (!it.hasNext()) {
            continue;
        }
        qsizetype last = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() > last) {
                cmark_node_insert_before(
                    text, make_node(CMARK_NODE_TEXT,
                                    literal.mid(last, m.capturedStart() - last).toStdString()));
            }
            QString title;
            for (const auto& [abbreviation, meaning] : doc.abbreviations) {
                if (abbreviation == m.captured()) {
                    title = meaning;
                }
            }
            cmark_node_insert_before(
                text, make_node(CMARK_NODE_HTML_INLINE,
                                QStringLiteral("<abbr title=\"%1\">%2</abbr>")
                                    .arg(escape_html(title), escape_html(m.captured()))
                                    .toStdString()));
            last = m.capturedEnd();
        }
        if (last < literal.size()) {
            cmark_node_insert_before(text,
                                     make_node(CMARK_NODE_TEXT, literal.mid(last).toStdString()));
        }
        cmark_node_unlink(text);
        cmark_node_free(text);
        applied = true;
    }
    return applied;
}

bool Converter::Impl::find_marked_html(cmark_node* root,
                                       const std::vector<cmark_node*>& html_blocks,
                                       const std::string& text, MarkedRegions& regions) {
    std::vector<MarkedRegion> found;
    std::unordered_set<cmark_node*> walked_parents;
    for (cmark_node* node : html_blocks) {
        const char* literal_chars = cmark_node_get_literal(node);
        if (literal_chars == nullptr || std::strstr(literal_chars, "markdown") == nullptr ||
            walked_parents.count(cmark_node_parent(node)) != 0) {
            continue;
        }
        const QString literal = QString::fromUtf8(literal_chars);
        const std::optional<MarkedOpening> opening = marked_opening(literal);
        if (!opening || closing_tag(literal, opening->end, opening->name)) {
            continue;
        }
        walked_parents.insert(cmark_node_parent(node));
        find_marked_regions(node, found);
    }
    if (found.empty()) {
        return false;
    }

    std::vector<std::size_t> line_starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            line_starts.push_back(i + 1);
        }
    }
    auto line_start = [&](int line) {
        return line >= 1 && static_cast<std::size_t>(line) <= line_starts.size()
                   ? line_starts[static_cast<std::size_t>(line) - 1]
                   : text.size();
    };
    // Where the text after a block's first characters starts, when the block
    // stands in the text as its literal says.
    auto written_at = [&](cmark_node* block, const QString& prefix) -> std::optional<std::size_t> {
        const std::size_t at = line_start(cmark_node_get_start_line(block));
        const std::string bytes = prefix.toStdString();
        if (at > text.size() || text.compare(at, bytes.size(), bytes) != 0) {
            return std::nullopt;
        }
        return at + bytes.size();
    };

    // Outer regions first: one inside a gathered region goes with it.
    std::sort(found.begin(), found.end(), [](const MarkedRegion& a, const MarkedRegion& b) {
        return cmark_node_get_start_line(a.opening) < cmark_node_get_start_line(b.opening);
    });
    int gathered_until = 0;
    bool gathered = false;
    for (const MarkedRegion& region : found) {
        if (cmark_node_parent(region.opening) == root) {
            if (cmark_node_get_start_line(region.opening) <= gathered_until) {
                continue;
            }
            const auto inner_start =
                written_at(region.opening, qliteral(region.opening).left(region.tag.end));
            const auto close_at =
                written_at(region.closing, qliteral(region.closing).left(region.close));
            if (inner_start && close_at && *inner_start <= *close_at) {
                const int last_line = cmark_node_get_end_line(region.closing);
                const std::size_t end = std::max(*close_at, line_start(last_line + 1));
                MarkedOpening tag = region.tag;
                tag.tag = QString::fromStdString(unmark(tag.tag.toStdString(), true));
                regions.whole.emplace(
                    region.opening,
                    MarkedRegions::Whole{tag, text.substr(*inner_start, *close_at - *inner_start),
                                         unmark(text.substr(*close_at, end - *close_at), true)});
                regions.end_lines[region.opening] = last_line;
                for (cmark_node* next = cmark_node_next(region.opening); next != nullptr;) {
                    cmark_node* after = next == region.closing ? nullptr : cmark_node_next(next);
                    cmark_node_unlink(next);
                    graveyard.push_back(next);
                    next = after;
                }
                gathered_until = last_line;
                gathered = true;
                continue;
            }
        }
        regions.openings.emplace(region.opening, region.tag);
        const auto [it, added] = regions.closings.emplace(region.closing, region.close);
        if (!added) {
            it->second = std::min(it->second, region.close);
        }
    }
    return gathered;
}

void Converter::Impl::apply_attribute_lists(const std::vector<cmark_node*>& html_inlines,
                                            cmark_llist* extensions, Document& doc,
                                            const MarkedRegions& regions, Placements& placements) {
    const auto& found = attribute_lists.found();
    auto blank_text = [](cmark_node* node) {
        return node != nullptr && cmark_node_get_type(node) == CMARK_NODE_TEXT &&
               qliteral(node).trimmed().isEmpty();
    };
    auto remove = [](cmark_node* node) {
        cmark_node_unlink(node);
        cmark_node_free(node);
    };
    for (cmark_node* node : html_inlines) {
        const auto it = found.find(node);
        if (it == found.end()) {
            continue;
        }
        const Attributes& attributes = it->second.attributes;
        cmark_node* parent = cmark_node_parent(node);
        cmark_node* previous = cmark_node_previous(node);
        cmark_node* next = cmark_node_next(node);
        while (blank_text(next)) {
            next = cmark_node_next(next);
        }
        const bool last = next == nullptr;
        const cmark_node_type parent_type =
            parent != nullptr ? cmark_node_get_type(parent) : CMARK_NODE_NONE;
        // An explicit id is taken before any heading gets its slug.
        auto reserve_id = [&doc, &attributes] {
            if (!attributes.id.isEmpty()) {
                doc.used_ids.insert(attributes.id);
            }
        };

        // Inline: "*word*{: .x}" gives the element right before it its
        // attributes.
        if (previous != nullptr) {
            const cmark_node_type type = cmark_node_get_type(previous);
            if (type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG || type == CMARK_NODE_LINK) {
                // Marked rather than written out, so that a heading still
                // reads the element's text for its id and its entry.
                reserve_id();
                mark_tag(previous, attributes, doc);
                remove(node);
                continue;
            }
            if (type == CMARK_NODE_IMAGE || type == CMARK_NODE_CODE ||
                cmark_node_get_syntax_extension(previous) != nullptr) {
                reserve_id();
                const std::string html = with_attributes(render(previous, extensions), attributes);
                replace_node(previous, make_node(CMARK_NODE_HTML_INLINE, html));
                remove(node);
                continue;
            }
        }
        // At the end of a heading.
        if (parent_type == CMARK_NODE_HEADING && last) {
            while (previous != nullptr && cmark_node_get_type(previous) == CMARK_NODE_TEXT) {
                std::string text = literal_of(previous);
                text.erase(text.find_last_not_of(" \t") + 1);
                if (!text.empty()) {
                    cmark_node_set_literal(previous, text.c_str());
                    break;
                }
                cmark_node* empty = previous;
                previous = cmark_node_previous(previous);
                remove(empty);
            }
            reserve_id();
            placements.headings[parent].merge(attributes);
            remove(node);
            continue;
        }
        if (parent_type == CMARK_NODE_PARAGRAPH && last) {
            while (blank_text(previous)) {
                previous = cmark_node_previous(previous);
            }
            // The last line of a paragraph.
            if (previous != nullptr && cmark_node_get_type(previous) == CMARK_NODE_SOFTBREAK) {
                while (cmark_node* after = cmark_node_next(previous)) {
                    remove(after);
                }
                remove(previous);
                reserve_id();
                placements.add_block(parent, attributes);
                continue;
            }
            // A paragraph of its own, on the line right under a block.
            cmark_node* block = cmark_node_previous(parent);
            if (previous == nullptr && block != nullptr &&
                regions.end_line(block) + 1 == cmark_node_get_start_line(parent)) {
                reserve_id();
                if (cmark_node_get_type(block) == CMARK_NODE_HEADING) {
                    placements.headings[block].merge(attributes);
                } else {
                    placements.add_block(block, attributes);
                }
                cmark_node_unlink(parent);
                graveyard.push_back(parent);
                continue;
            }
        }
        restore_attribute_list(node, it->second.raw);
    }
}

void Converter::Impl::restore_attribute_list(cmark_node* node, const std::string& raw) {
    // Braces that no element takes read as the parser reads any text: smart
    // quotes, escapes, references. Plain words need no parse.
    const bool plain = std::all_of(raw.begin(), raw.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) != 0 ||
               (c != '\0' && std::strchr(" #={}:,;+%", c) != nullptr);
    });
    if (plain) {
        replace_node(node, make_node(CMARK_NODE_TEXT, raw));
        return;
    }
    cmark_parser* parser = cmark_parser_new(cmark_options());
    for (cmark_syntax_extension* extension : core) {
        cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, raw.data(), raw.size());
    cmark_node* text_root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    cmark_node* paragraph = cmark_node_first_child(text_root);
    if (paragraph != nullptr && cmark_node_get_type(paragraph) == CMARK_NODE_PARAGRAPH) {
        for (cmark_node* child : children_of(paragraph)) {
            cmark_node_unlink(child);
            cmark_node_insert_before(node, child);
        }
    } else {
        cmark_node_insert_before(node, make_node(CMARK_NODE_TEXT, raw));
    }
    cmark_node_unlink(node);
    cmark_node_free(node);
    // The moved text may still point into its paragraph's buffer.
    graveyard.push_back(text_root);
}

void Converter::Impl::place_block_attributes(const Placements& placements,
                                             cmark_llist* extensions) {
    // In document order a list comes after every list inside its block, so
    // a block is written out only after the blocks inside it.
    for (const auto& [block, attributes] : placements.blocks) {
        const std::string html = with_attributes(render(block, extensions), attributes);
        replace_node(block, make_node(CMARK_NODE_HTML_BLOCK, html));
    }
}

std::string Converter::Impl::convert_marked_html(const QString& literal, Document& doc) {
    const std::optional<MarkedOpening> opening = marked_opening(literal);
    if (!opening) {
        return literal.toStdString();
    }
    const auto close = closing_tag(literal, opening->end, opening->name);
    if (!close) {
        return QString(opening->tag + literal.mid(opening->end)).toStdString();
    }
    const std::string inner = literal.mid(opening->end, close->first - opening->end).toStdString();
    std::string html = opening->tag.toStdString();
    html += opening->span ? convert_fragment(inner, doc, false, true)
                         : "\n" + convert_fragment(inner, doc, false);
    html += literal.mid(close->first).toStdString();
    return html;
}

void Converter::Impl::headings_and_html_blocks(const TreeIndex& index, cmark_llist* extensions,
                                               Document& doc, const MarkedRegions& regions,
                                               const Placements& placements) {
    // Taken before any is changed: converting an HTML block as Markdown
    // only rewrites its literal, and marking a heading adds inline nodes.
    const std::vector<cmark_node*>& nodes = index.headings_and_html_blocks;
    bool footnotes_reserved = false;
    for (cmark_node* node : nodes) {
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK) {
            // The headings of the Markdown inside take this block's line.
            const int outer_line = enclosing_line;
            if (outer_line == 0) {
                enclosing_line = cmark_node_get_start_line(node);
            }
            const auto restore_line =
                qScopeGuard([this, outer_line] { enclosing_line = outer_line; });
            if (const auto whole = regions.whole.find(node); whole != regions.whole.end()) {
                const MarkedRegions::Whole& region = whole->second;
                std::string html = region.tag.tag.toStdString();
                html += region.tag.span ? convert_fragment(region.inner, doc, false, true)
                                        : "\n" + convert_fragment(region.inner, doc, false);
                html += region.tail;
                cmark_node_set_literal(node, html.c_str());
                continue;
            }
            if (const auto opening = regions.openings.find(node);
                opening != regions.openings.end()) {
                const MarkedOpening& tag = opening->second;
                const std::string rest = qliteral(node).mid(tag.end).toStdString();
                const bool blank = rest.find_first_not_of(" \t\r\n") == std::string::npos;
                std::string html = tag.tag.toStdString();
                if (tag.span) {
                    html += blank ? std::string() : convert_fragment(rest, doc, false, true);
                } else {
                    html += "\n" + (blank ? std::string() : convert_fragment(rest, doc, false));
                }
                cmark_node_set_literal(node, html.c_str());
                continue;
            }
            if (const auto closing = regions.closings.find(node);
                closing != regions.closings.end()) {
                const QString literal = qliteral(node);
                const std::string before = literal.left(closing->second).toStdString();
                if (before.find_first_not_of(" \t\r\n") != std::string::npos) {
                    const std::string html = convert_fragment(before, doc, false) +
                                             literal.mid(closing->second).toStdString();
                    cmark_node_set_literal(node, html.c_str());
                }
                continue;
            }
            const char* literal_chars = cmark_node_get_literal(node);
            if (literal_chars == nullptr || std::strstr(literal_chars, "markdown") == nullptr) {
                continue;
            }
            const std::string html = convert_marked_html(QString::fromUtf8(literal_chars), doc);
            cmark_node_set_literal(node, html.c_str());
            continue;
        }
        const QString title = plain_text(node).trimmed();
        Attributes attributes;
        if (const auto it = placements.headings.find(node); it != placements.headings.end()) {
            attributes = it->second;
        }
        if (attributes.id.isEmpty()) {
            const QString slug = slugify(title);
            const QString base = slug.isEmpty() ? QStringLiteral("seccion") : slug;
            if (!footnotes_reserved && base.startsWith(QLatin1String("fn"))) {
                // The parser keeps a footnote's label to itself; its rendering
                // shows it. Only needed when a heading could clash.
                static const QRegularExpression footnote_id(
                    QStringLiteral("<li id=\"fn-([^\"]*)\""));
                for (cmark_node* definition : index.footnote_definitions) {
                    const QRegularExpressionMatch m =
                        footnote_id.match(QString::fromStdString(render(definition, extensions)));
                    if (m.hasMatch()) {
                        doc.used_ids.insert(QStringLiteral("fn-") + m.captured(1));
                        doc.used_ids.insert(QStringLiteral("fnref-") + m.captured(1));
                    }
                }
                footnotes_reserved = true;
            }
            QString id = base;
            // Counting on from the last suffix keeps many equal titles linear.
            int& n = doc.next_suffix[base];
            while (doc.used_ids.contains(id)) {
                id = QStringLiteral("%1-%2").arg(base).arg(++n);
            }
            attributes.id = id;
        }
        doc.used_ids.insert(attributes.id);
        doc.headings.push_back(
            {cmark_node_get_heading_level(node), attributes.id, title,
             enclosing_line != 0 ? enclosing_line : cmark_node_get_start_line(node)});
        mark_tag(node, attributes, doc);
    }
}

// Puts the attributes of each marked element into its tag: "<h2>" + marker
// becomes "<h2 id=...>".
std::string place_tag_attributes(std::string_view html, const std::vector<std::string>& tags) {
    if (html.find('\x02') == std::string_view::npos) {
        return std::string(html);
    }
    std::string out;
    out.reserve(html.size() + tags.size() * 24);
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t mark = html.find('\x02', i);
        if (mark == std::string_view::npos) {
            out.append(html, i, std::string_view::npos);
            break;
        }
        const std::size_t close = html.find('\x03', mark);
        std::size_t index = 0;
        bool valid = close != std::string_view::npos && close > mark + 1 && mark > 0 &&
                     html[mark - 1] == '>';
        for (std::size_t k = mark + 1; valid && k < close; ++k) {
            valid = std::isdigit(static_cast<unsigned char>(html[k])) != 0;
            index = index * 10 + static_cast<std::size_t>(html[k] - '0');
        }
        if (!valid || index >= tags.size()) {
            out.append(html, i, mark + 1 - i);
            i = mark + 1;
            continue;
        }
        out.append(html, i, mark - 1 - i); // up to the tag's '>'
        out += tags[index];
        out += '>';
        i = close + 1;
    }
    return out;
}

QString slugify(const QString& text) {
    QString slug;
    slug.reserve(text.size());
    // Most titles are ASCII, where the rule needs no Unicode tables.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == ' ') {
                slug += QLatin1Char('-');
            } else if (u >= 'A' && u <= 'Z') {
                slug += QChar(u - 'A' + 'a');
            } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-') {
                slug += c;
            }
        }
        return slug;
    }
    for (const QChar c : text.toLower()) {
        if (c == QLatin1Char(' ')) {
            slug += QLatin1Char('-');
        } else if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') ||
                   c == QLatin1Char('-')) {
            slug += c;
        }
    }
    return slug;
}

} // namespace tavrin::markdown
