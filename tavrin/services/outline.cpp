/*
 * Finds headings in two ways: parse_headings scans the lines for # marks by itself, while
 * anchor_line converts the whole text and searches the headings the converter reports, since those
 * carry ids.
 */
#include "services/outline.h"

#include "services/markdown/converter.h"
#include "services/text_stats.h"

#include <QUrl>

namespace tavrin {

std::vector<Heading> parse_headings(const QString& text) {
    std::vector<Heading> headings;
    bool in_fence = false;
    int line_number = 0;
    qsizetype start = 0;
    // The bound is inclusive, so an empty line after the last newline has its turn too; with end
    // at the text's size, start becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        ++line_number;
        const QString s = trim_count_space(text.mid(start, end - start));
        start = end + 1;
        if (s.startsWith(QLatin1String("```"))) {
            // A fence that is never closed hides the headings on all the lines after it.
            in_fence = !in_fence;
            continue;
        }
        if (in_fence || !s.startsWith(QLatin1Char('#'))) {
            continue;
        }
        qsizetype level = 0;
        while (level < s.size() && s.at(level) == QLatin1Char('#')) {
            ++level;
        }
        if (level > 6) {
            continue;
        }
        const QString title = trim_count_space(s.mid(level));
        if (title.isEmpty()) {
            continue;
        }
        headings.push_back({line_number, static_cast<int>(level), title});
    }
    return headings;
}

std::optional<int> anchor_line(const QString& text, const QString& anchor) {
    // Decoded before the leading mark is looked for, so "%23caf%C3%A9" and "#caf%C3%A9" both give
    // "café".
    QString id = QUrl::fromPercentEncoding(anchor.toUtf8());
    if (id.startsWith(QLatin1Char('#'))) {
        id.remove(0, 1);
    }
    if (id.isEmpty()) {
        return std::nullopt;
    }
    // The ids come from converting the whole text: a heading's id depends on
    // every heading and explicit id before it.
    const markdown::Conversion conversion = markdown::Converter().convert(text);
    for (const markdown::HeadingAnchor& heading : conversion.headings) {
        if (heading.id == id) {
            return heading.line;
        }
    }
    return std::nullopt;
}

} // namespace tavrin
