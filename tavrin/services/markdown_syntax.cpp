#include "services/markdown_syntax.h"

namespace tavrin {

namespace {

// \s and \d stand for every Unicode white space and decimal digit, and "."
// for any character of the line.
QRegularExpression rule(const QString& pattern) {
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    expression.optimize();
    return expression;
}

bool starts_with_fence(const QString& line) {
    return line.trimmed().startsWith(QLatin1String("```"));
}

// A list marker needs, as the line's first character, white space, a marker
// or a digit. Only ASCII characters are ruled out here: beyond ASCII the
// expression's own notion of white space and digits decides.
bool may_start_list(const QString& line) {
    if (line.isEmpty()) {
        return false;
    }
    const char16_t c = line.front().unicode();
    if (c >= 0x80) {
        return true;
    }
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'-' || c == u'*' || c == u'+' ||
           (c >= u'0' && c <= u'9');
}

void add_matches(std::vector<StyledRange>& ranges, const QRegularExpression& expression,
                 const QString& line, MarkdownStyle style) {
    QRegularExpressionMatchIterator it = expression.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        ranges.push_back({static_cast<int>(match.capturedStart()),
                          static_cast<int>(match.capturedLength()), style});
    }
}

// Every match of the link rule "\[[^\]]+\]\(([^)]+)\)", leftmost first and
// not overlapping, exactly as the expression finds them, in linear time. The
// expression, tried at every "[", runs on to the line's end each time it
// fails, which on a long line of brackets takes minutes. A match from "[" at
// i ends at the first ")" after the first "]" after i; both are found once
// and serve every "[" before them.
void add_links(std::vector<StyledRange>& ranges, const QString& line) {
    const qsizetype n = line.size();
    qsizetype close_bracket = -1; // the first "]" after the current "["
    qsizetype close_paren = -1;   // the first ")" from close_bracket + 2 on
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = line.indexOf(QLatin1Char('['), from);
        if (open < 0) {
            return;
        }
        if (close_bracket <= open) {
            close_bracket = line.indexOf(QLatin1Char(']'), open + 1);
            if (close_bracket < 0) {
                return; // no later "[" has a "]" either
            }
        }
        if (close_bracket >= open + 2 && close_bracket + 1 < n &&
            line[close_bracket + 1] == QLatin1Char('(')) {
            if (close_paren < close_bracket + 2) {
                close_paren = line.indexOf(QLatin1Char(')'), close_bracket + 2);
                if (close_paren < 0) {
                    return; // every later "[" ends at this "]" or a later one
                }
            }
            if (close_paren >= close_bracket + 3) {
                ranges.push_back({static_cast<int>(open), static_cast<int>(close_paren - open + 1),
                                  MarkdownStyle::link});
                from = close_paren + 1;
                continue;
            }
        }
        from = open + 1;
    }
}

} // namespace

MarkdownLineStyler::MarkdownLineStyler()
    : heading_(rule(QStringLiteral("^(#{1,6})\\s+(.+)$")))
    , bold_(rule(QStringLiteral("\\*\\*(.+?)\\*\\*")))
    , italic_(rule(QStringLiteral("(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)")))
    , inline_code_(rule(QStringLiteral("`([^`]+)`")))
    , quote_(rule(QStringLiteral("^>\\s+")))
    , list_marker_(rule(QStringLiteral("^(\\s*)([-*+]\\s+|\\d+\\.\\s+)"))) {}

LineStyles MarkdownLineStyler::style_line(const QString& line, bool inside_fence) const {
    LineStyles result;
    const int length = static_cast<int>(line.size());
    if (starts_with_fence(line)) {
        // An opening fence enters a block and a closing one leaves it.
        result.ranges.push_back({0, length, MarkdownStyle::code_fence});
        result.inside_fence = !inside_fence;
        return result;
    }
    if (inside_fence) {
        result.ranges.push_back({0, length, MarkdownStyle::code_fence});
        result.inside_fence = true;
        return result;
    }
    result.inside_fence = false;

    if (line.startsWith(QLatin1Char('#'))) {
        const QRegularExpressionMatch heading = heading_.match(line);
        if (heading.hasMatch()) {
            const auto level = static_cast<int>(heading.capturedLength(1));
            result.ranges.push_back({0, length,
                                     static_cast<MarkdownStyle>(
                                         static_cast<int>(MarkdownStyle::heading1) + level - 1)});
            return result;
        }
    }
    if (line.startsWith(QLatin1Char('>')) && quote_.match(line).hasMatch()) {
        result.ranges.push_back({0, length, MarkdownStyle::quote});
    }
    if (may_start_list(line)) {
        const QRegularExpressionMatch marker = list_marker_.match(line);
        if (marker.hasMatch()) {
            result.ranges.push_back(
                {0, static_cast<int>(marker.capturedLength()), MarkdownStyle::list_marker});
        }
    }
    // Each pattern needs its delimiter, so a line without it cannot match.
    if (line.contains(QLatin1Char('`'))) {
        add_matches(result.ranges, inline_code_, line, MarkdownStyle::inline_code);
    }
    if (line.contains(QLatin1Char('['))) {
        add_links(result.ranges, line);
    }
    if (line.contains(QLatin1Char('*'))) {
        add_matches(result.ranges, bold_, line, MarkdownStyle::bold);
        add_matches(result.ranges, italic_, line, MarkdownStyle::italic);
    }
    return result;
}

} // namespace tavrin
