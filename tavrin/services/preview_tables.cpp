#include "services/preview_tables.h"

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
    const QChar next = html.at(end);
    return next == QLatin1Char('>') || next == QLatin1Char('/') || next.isSpace();
}

struct OpenTable {
    QString start_tag;
    int rows = 0;
    bool in_head = false;
    bool in_body = false;
};

} // namespace

QString split_long_tables(const QString& html, int max_rows) {
    if (max_rows <= 0 || !html.contains(QLatin1String("<table"), Qt::CaseInsensitive)) {
        return html;
    }
    QString result;
    std::vector<OpenTable> tables;
    qsizetype copied = 0;
    qsizetype at = html.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        if (QStringView(html).mid(at).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
            if (end < 0) {
                break;
            }
            at = html.indexOf(QLatin1Char('<'), end + 3);
            continue;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), at);
        if (close < 0) {
            break;
        }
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
                if (table.rows == max_rows) {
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
                    table.rows = 0;
                }
                ++table.rows;
            }
        }
        at = html.indexOf(QLatin1Char('<'), close + 1);
    }
    if (copied == 0) {
        return html;
    }
    result += QStringView(html).mid(copied);
    return result;
}

} // namespace tavrin
