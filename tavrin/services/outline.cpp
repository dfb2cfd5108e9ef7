#include "services/outline.h"

#include "services/text_stats.h"

namespace tavrin {

std::vector<Heading> parse_headings(const QString& text) {
    std::vector<Heading> headings;
    bool in_fence = false;
    int line_number = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        ++line_number;
        const QString s = trim_count_space(text.mid(start, end - start));
        start = end + 1;
        if (s.startsWith(QLatin1String("```"))) {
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

} // namespace tavrin
