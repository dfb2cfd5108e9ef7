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

} // namespace

MarkdownLineStyler::MarkdownLineStyler()
    : heading_(rule(QStringLiteral("^(#{1,6})\\s+(.+)$")))
    , bold_(rule(QStringLiteral("\\*\\*(.+?)\\*\\*")))
    , italic_(rule(QStringLiteral("(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)")))
    , inline_code_(rule(QStringLiteral("`([^`]+)`")))
    , link_(rule(QStringLiteral("\\[[^\\]]+\\]\\(([^)]+)\\)")))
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
        add_matches(result.ranges, link_, line, MarkdownStyle::link);
    }
    if (line.contains(QLatin1Char('*'))) {
        add_matches(result.ranges, bold_, line, MarkdownStyle::bold);
        add_matches(result.ranges, italic_, line, MarkdownStyle::italic);
    }
    return result;
}

} // namespace tavrin
