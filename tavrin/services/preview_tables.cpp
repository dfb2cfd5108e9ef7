/*
 * Makes long tables in a rendered page cheap to lay out by rewriting the HTML text itself, without
 * building a tree of elements. One way cuts a table into consecutive shorter ones; the other
 * collects its cells and prints them as padded lines in a pre block. Both walk the tags once
 * through for_each_tag, recognise them with tag_is, and act only on outermost tables. Source text
 * goes to the result in stretches: `copied` marks how far it has been taken over, and 0 at the end
 * means that nothing changed and the page is returned as it came.
 */
#include "services/preview_tables.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace tavrin {

namespace {

// Whether the tag at `at` (its "<") is the named one: the name in any
// letter case, then the end of the name.
bool tag_is(const QString& html, qsizetype at, QLatin1StringView name) {
    const qsizetype end = at + 1 + name.size();
    if (end > html.size() ||
        QStringView(html).mid(at + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0) {
        return false;
    }
    if (end == html.size()) {
        return false;
    }
    // The character after the name keeps longer names apart: "th" does not match "<thead>",
    // because an "e" follows instead of ">", "/" or white space.
    const QChar next = html.at(end);
    return next == QLatin1Char('>') || next == QLatin1Char('/') || next.isSpace();
}

// The text a cell shows: its tags dropped, the escapes the renderer writes
// undone, runs of white space made one space.
QString cell_text(QStringView html) {
    QString text;
    text.reserve(html.size());
    bool in_tag = false;
    for (const QChar c : html) {
        if (in_tag) {
            in_tag = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            in_tag = true;
        } else {
            text += c.isSpace() ? QChar(QLatin1Char(' ')) : c;
        }
    }
    // Escapes are undone only after the tags are gone. The other way round, a cell showing
    // "&lt;b&gt;" would turn into "<b>" and be dropped as a tag.
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last so that nothing is undone twice: "&amp;lt;" must end as the text
    // "&lt;", not as "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Also trims the ends and removes line breaks, so a cell cannot split its row over two lines
    // of the pre block.
    return text.simplified();
}

// Takes whole code points. The last two ranges lie above 0xFFFF, so single UTF-16 units would
// never reach them.
bool is_wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// Columns as a monospaced font shows them: a combining mark takes none, a
// wide East Asian character two.
int shown_width(const QString& text) {
    // Counted over UCS-4 so that a surrogate pair is one character. An "e" followed by a combining
    // accent gives 1, two Chinese characters give 4.
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
            continue;
        }
        width += is_wide(c) ? 2 : 1;
    }
    return width;
}

enum class Side { left, centre, right };

// Looks only for these exact spellings in the cell's start tag, one space after the colon
// included; a tag with none of them counts as left.
Side cell_side(QStringView start_tag) {
    const auto has = [&](QLatin1StringView what) {
        return start_tag.contains(what, Qt::CaseInsensitive);
    };
    if (has(QLatin1StringView("align=\"right\"")) || has(QLatin1StringView("text-align: right"))) {
        return Side::right;
    }
    if (has(QLatin1StringView("align=\"center\"")) ||
        has(QLatin1StringView("text-align: center"))) {
        return Side::centre;
    }
    return Side::left;
}

// The text is held unescaped, so that its width is measured as shown; table_as_text escapes it
// again when writing.
struct Cell {
    QString text;
    Side side = Side::left;
};

// What the walk has gathered of the current outermost table. `rows` includes the header rows,
// `head_rows` says how many of them there are, and `cell_start` is -1 while no cell is open.
struct PlainTable {
    qsizetype start = 0;
    std::vector<std::vector<Cell>> rows;
    int head_rows = 0;
    bool in_head = false;
    qsizetype cell_start = -1;
    Side cell_side = Side::left;
};

// A padded line's width stops growing at this many columns: one long cell
// would otherwise push every line of the table far to the right.
constexpr int widest_padding = 60;

QString table_as_text(const PlainTable& table) {
    std::vector<int> widths;
    for (const auto& row : table.rows) {
        // Rows may differ in length: the list grows to the longest one, and a new column starts
        // one wide.
        widths.resize(std::max(widths.size(), row.size()), 1);
        for (std::size_t column = 0; column < row.size(); ++column) {
            // The present width is the lower bound, so a column never shrinks. Cells of 5, 80 and
            // 7 columns give 5, then 60, then still 60. The bounds stay in order because widths
            // start at 1 and stop at 60.
            widths[column] = std::clamp(shown_width(row[column].text), widths[column], widest_padding);
        }
    }
    QString text = QStringLiteral("<pre>");
    const auto add_row = [&](const std::vector<Cell>& row) {
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const Cell cell = column < row.size() ? row[column] : Cell{};
            // A cell wider than the cap would give a negative number here; it is printed whole,
            // without padding, and its line sticks out.
            const int room = std::max(0, widths[column] - shown_width(cell.text));
            // An odd space leaves the extra column on the right: a centred text of 3 in a width of
            // 8 has room 5, split into 2 before and 3 after.
            const int before = cell.side == Side::right    ? room
                               : cell.side == Side::centre ? room / 2
                                                           : 0;
            text += QLatin1String("| ") + QString(before, QLatin1Char(' ')) + cell.text.toHtmlEscaped() +
                    QString(room - before, QLatin1Char(' ')) + QLatin1Char(' ');
        }
        text += QLatin1String("|\n");
    };
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        add_row(table.rows[row]);
        if (int(row) + 1 == table.head_rows) {
            for (const int width : widths) {
                // Two dashes more than the width, for the spaces that add_row puts on either side
                // of a cell; otherwise the bars would not meet.
                text += QLatin1Char('|') + QString(width + 2, QLatin1Char('-'));
            }
            text += QLatin1String("|\n");
        }
    }
    text += QLatin1String("</pre>\n");
    return text;
}

// Calls visit(at, close) for each tag of the page in order, at its "<" and
// close its ">"; comments are skipped, and an unclosed tag or comment ends
// the walk.
template <typename Visit>
void for_each_tag(const QString& html, Visit visit) {
    qsizetype at = html.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        if (QStringView(html).mid(at).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
            if (end < 0) {
                return;
            }
            at = html.indexOf(QLatin1Char('<'), end + 3);
            continue;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), at);
        if (close < 0) {
            return;
        }
        visit(at, close);
        at = html.indexOf(QLatin1Char('<'), close + 1);
    }
}

// One entry per table open at this point of the walk. `rows` counts the rows outside the header
// since the last cut, not since the table began.
struct OpenTable {
    QString start_tag;
    int rows = 0;
    bool in_head = false;
    bool in_body = false;
};

} // namespace

// With max_rows 2, a table of five body rows is cut before its third and fifth rows, which gives
// pieces of 2, 2 and 1.
QString split_long_tables(const QString& html, int max_rows) {
    if (max_rows <= 0 || !html.contains(QLatin1String("<table"), Qt::CaseInsensitive)) {
        return html;
    }
    QString result;
    std::vector<OpenTable> tables;
    qsizetype copied = 0;
    for_each_tag(html, [&](qsizetype at, qsizetype close) {
        if (tag_is(html, at, QLatin1StringView("table"))) {
            tables.push_back({html.mid(at, close + 1 - at)});
        } else if (tag_is(html, at, QLatin1StringView("/table"))) {
            if (!tables.empty()) {
                tables.pop_back();
            }
        } else if (tables.size() == 1) {
            OpenTable& table = tables.back();
            if (tag_is(html, at, QLatin1StringView("thead"))) {
                table.in_head = true;
            } else if (tag_is(html, at, QLatin1StringView("/thead"))) {
                table.in_head = false;
            } else if (tag_is(html, at, QLatin1StringView("tbody"))) {
                table.in_body = true;
            } else if (tag_is(html, at, QLatin1StringView("/tbody"))) {
                table.in_body = false;
            } else if (tag_is(html, at, QLatin1StringView("tr")) && !table.in_head) {
                // Tested before the row is counted, so a cut is made only when another row really
                // follows; a table of exactly max_rows rows stays whole.
                if (table.rows == max_rows) {
                    // An open tbody is closed before the cut and opened again after it, so that
                    // each piece nests properly.
                    const QLatin1StringView body_end(table.in_body ? "</tbody>" : "");
                    const QLatin1StringView body_start(table.in_body ? "<tbody>" : "");
                    if (copied == 0) {
                        result.reserve(html.size() + html.size() / 8);
                    }
                    result += QStringView(html).mid(copied, at - copied);
                    result += body_end;
                    result += QLatin1String("</table>\n");
                    result += table.start_tag;
                    result += body_start;
                    result += QLatin1Char('\n');
                    copied = at;
                    // The row at the cut is then counted as the first of the new piece.
                    table.rows = 0;
                }
                ++table.rows;
            }
        }
    });
    if (copied == 0) {
        return html;
    }
    result += QStringView(html).mid(copied);
    return result;
}

QString long_tables_as_text(const QString& html, int max_rows) {
    if (max_rows <= 0 || !html.contains(QLatin1String("<table"), Qt::CaseInsensitive)) {
        return html;
    }
    QString result;
    qsizetype copied = 0;
    int depth = 0;
    PlainTable table;
    for_each_tag(html, [&](qsizetype at, qsizetype close) {
        const auto is = [&](const char* name) { return tag_is(html, at, QLatin1StringView(name)); };
        if (is("table")) {
            if (++depth == 1) {
                table = PlainTable{};
                table.start = at;
            }
        } else if (is("/table") && depth > 0) {
            // The decision waits for the closing tag, when the number of rows is known; a table
            // that is never closed stays as it is. With a limit of 2000, 2001 rows of which one is
            // a header are still left alone.
            if (--depth == 0 && int(table.rows.size()) - table.head_rows > max_rows) {
                result += QStringView(html).mid(copied, table.start - copied);
                result += table_as_text(table);
                copied = close + 1;
            }
        } else if (depth == 1) {
            if (is("thead")) {
                table.in_head = true;
            } else if (is("/thead")) {
                table.in_head = false;
            } else if (is("tr")) {
                table.rows.emplace_back();
                table.head_rows += table.in_head ? 1 : 0;
            } else if ((is("td") || is("th")) && !table.rows.empty()) {
                // Tags of an inner table are passed over at depth 2, so its text becomes part of
                // the outer cell's text.
                table.cell_start = close + 1;
                table.cell_side = cell_side(QStringView(html).mid(at, close + 1 - at));
            } else if ((is("/td") || is("/th")) && table.cell_start >= 0) {
                table.rows.back().push_back(
                    {cell_text(QStringView(html).mid(table.cell_start, at - table.cell_start)),
                     table.cell_side});
                // Without this reset a stray closing tag would add the same cell again.
                table.cell_start = -1;
            }
        }
    });
    if (copied == 0) {
        return html;
    }
    result += QStringView(html).mid(copied);
    return result;
}

} // namespace tavrin
