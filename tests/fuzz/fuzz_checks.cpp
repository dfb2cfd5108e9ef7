/*
 * Three checks that take raw bytes, feed them to the program's text decoders, line styler and file
 * search, and compare what comes back with rules or with an answer worked out another way. An
 * empty string means that the check holds; otherwise the text describes the first difference
 * found. The decoder is held against Qt's own UTF-8 decoding, and a case-sensitive search against
 * a plain left-to-right one. The styler and search checks use the leading bytes as options and the
 * rest as content. The checks can run in any order, since the only thing kept between calls is one
 * constant styler.
 */
#include "fuzz_checks.h"

#include "services/fast_utf8.h"
#include "services/markdown_syntax.h"
#include "services/search_in_files.h"
#include "services/text_file.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <optional>
#include <utility>

namespace tavrin::fuzz {

namespace {

// The pairs go first: with the steps swapped, each "\r\n" would turn into "\n\n" and add a line.
QString with_lf_line_ends(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Shows the UTF-16 units as bytes in memory order, two for each unit, so that lone surrogates and
// invisible characters can be told apart in a message.
QString hex_of(const QString& text) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toHex(' '));
}

// The code points of a text; a lone surrogate stands for itself.
QList<char32_t> code_points(QStringView text) {
    QList<char32_t> points;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(text[i], text[i + 1]));
            ++i;
        } else {
            points.append(text[i].unicode());
        }
    }
    return points;
}

// Compares code point by code point, so a folding that changes the count, such as "ß" to "ss", is
// no match. Agreement under one of the three mappings is enough: "ı" and "i" differ when folded or
// lowered, but both give "I" in upper case.
bool same_ignoring_case(QStringView a, QStringView b) {
    const QList<char32_t> x = code_points(a);
    const QList<char32_t> y = code_points(b);
    if (x.size() != y.size()) {
        return false;
    }
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i] != y[i] && QChar::toCaseFolded(x[i]) != QChar::toCaseFolded(y[i]) &&
            QChar::toLower(x[i]) != QChar::toLower(y[i]) &&
            QChar::toUpper(x[i]) != QChar::toUpper(y[i])) {
            return false;
        }
    }
    return true;
}

bool is_word(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// The code point that ends just before `at`, or nothing at the text's start.
std::optional<char32_t> point_before(QStringView text, qsizetype at) {
    if (at <= 0) {
        return std::nullopt;
    }
    // Half a pair is not a letter, so without this step a letter beyond U+FFFF would pass for a
    // non-word neighbour.
    if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    }
    return text[at - 1].unicode();
}

std::optional<char32_t> point_at(QStringView text, qsizetype at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    return text[at].unicode();
}

// Whole words as the search means them: at each end, a needle's word
// character needs a non-word (or nothing) outside it, and a non-word
// character needs a word character outside it.
bool whole_word_at(QStringView text, qsizetype start, qsizetype length, QStringView needle) {
    // The needle must not be empty, as first() and last() need an element; check_search returns
    // before this for an empty one.
    const QList<char32_t> points = code_points(needle);
    const std::optional<char32_t> before = point_before(text, start);
    const std::optional<char32_t> after = point_at(text, start + length);
    // For the needle "cat", "cat." passes and "cats" fails at its end. For "+", "a+b" passes and "
    // + " fails.
    const bool before_ok = is_word(points.first()) ? !(before && is_word(*before))
                                                   : (before && is_word(*before));
    const bool after_ok = is_word(points.last()) ? !(after && is_word(*after))
                                                 : (after && is_word(*after));
    return before_ok && after_ok;
}

// A line without its break, and its offset in the whole text, which turns a column back into a
// text position.
struct Line {
    qsizetype start;
    QString text;
};

QList<Line> lines_of(const QString& text) {
    QList<Line> lines;
    qsizetype start = 0;
    // The loop runs one step past the last character to close the last line, so the list is never
    // empty: "a\n" gives "a" at 0 and an empty line at 2.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_line_break(text[i])) {
            lines.append({start, text.mid(start, i - start)});
            start = i + 1;
        }
    }
    return lines;
}

} // namespace

QString check_decoder(QByteArrayView bytes) {
    const QByteArray data = bytes.toByteArray();
    std::optional<QString> strict;
    try {
        strict = decode_text(data);
    } catch (const FileError&) {
    }
    // Equal also when both are empty, that is, when both decoders refuse the bytes.
    if (try_decode_text(bytes) != strict) {
        return QStringLiteral("try_decode_text and decode_text differ");
    }
    // Qt's lenient decoding puts U+FFFD for every fault, so the bytes are
    // UTF-8 exactly when they come back unchanged from it. It drops a
    // byte-order mark at the very start, which the strict decoders keep as
    // U+FEFF: one character put before the bytes keeps it.
    QByteArray spaced(" ");
    spaced += data;
    const QString lenient = QString::fromUtf8(spaced).sliced(1);
    // A stray FF byte decodes to U+FFFD and comes back as EF BF BD, so it counts as invalid, while
    // a real EF BF BD comes back unchanged.
    const bool valid = lenient.toUtf8() == data;
    if (!valid) {
        return strict ? QStringLiteral("accepted bytes that Qt does not decode") : QString();
    }
    if (!strict) {
        return QStringLiteral("refused bytes that Qt decodes");
    }
    // Line ends are changed only after the round trip; done earlier, valid bytes holding a "\r"
    // would seem invalid.
    const QString expected = with_lf_line_ends(lenient);
    if (*strict != expected) {
        return QStringLiteral("decoded %1, Qt decodes %2").arg(hex_of(*strict), hex_of(expected));
    }
    return {};
}

QString check_line_styler(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    // Bit 0 says whether the line starts inside a fence, bit 1 whether the rest is raw UTF-16
    // instead of UTF-8.
    const auto mode = static_cast<unsigned char>(bytes[0]);
    const QByteArrayView rest = bytes.sliced(1);
    const bool inside = (mode & 1) != 0;
    QString line;
    if ((mode & 2) != 0) {
        // Raw units let lone surrogates reach the styler, which fromUtf8 would not produce. An odd
        // last byte is dropped.
        line.resize(rest.size() / 2);
        std::memcpy(line.data(), rest.data(), static_cast<size_t>(line.size()) * 2);
    } else {
        line = QString::fromUtf8(rest);
    }
    static const MarkdownLineStyler styler;
    const LineStyles styles = styler.style_line(line, inside);
    for (const StyledRange& range : styles.ranges) {
        // Subtracting from the line's size, once start is known to lie within it, avoids the
        // overflow that start + length could cause.
        if (range.start < 0 || range.length < 0 || range.start > line.size() ||
            range.length > line.size() - range.start) {
            return QStringLiteral("range %1+%2 outside a line of %3")
                .arg(range.start)
                .arg(range.length)
                .arg(line.size());
        }
        if (static_cast<int>(range.style) >= markdown_style_count) {
            return QStringLiteral("unknown style %1").arg(static_cast<int>(range.style));
        }
    }
    const bool fence = line.trimmed().startsWith(QLatin1String("```"));
    // A fence line flips the state and every other line keeps it.
    if (styles.inside_fence != (fence ? !inside : inside)) {
        return QStringLiteral("wrong fence state after the line");
    }
    // This holds for an empty line too, which must give one range of length 0.
    if (inside && !fence &&
        (styles.ranges.size() != 1 ||
         styles.ranges.front() !=
             StyledRange{0, static_cast<int>(line.size()), MarkdownStyle::code_fence})) {
        return QStringLiteral("a line inside a fence is not one code range");
    }
    return {};
}

QString check_search(QByteArrayView bytes) {
    if (bytes.size() < 2) {
        return {};
    }
    const auto options = static_cast<unsigned char>(bytes[0]);
    const bool case_sensitive = (options & 1) != 0;
    const bool whole_words = (options & 2) != 0;
    // The second byte asks for the needle's size, capped at what is left. With 01 02 before
    // "ababc", the needle is "ab", the text "abc", and case counts.
    const qsizetype needle_size =
        std::min<qsizetype>(static_cast<unsigned char>(bytes[1]), bytes.size() - 2);
    const QString needle = QString::fromUtf8(bytes.sliced(2, needle_size));
    // The searched text always comes from the strict decoder: valid UTF-16
    // with "\n" line ends, which the matching relies on.
    const QString text = with_lf_line_ends(QString::fromUtf8(bytes.sliced(2 + needle_size)));

    const QRegularExpression pattern = make_pattern(needle, case_sensitive, whole_words);
    if (!pattern.isValid()) {
        return QStringLiteral("invalid pattern: ") + pattern.errorString();
    }
    const QList<SearchMatch> matches = find_matches(QStringLiteral("f.md"), text, pattern);
    if (needle.isEmpty()) {
        return matches.isEmpty() ? QString() : QStringLiteral("an empty needle matched");
    }
    const QList<Line> lines = lines_of(text);
    QList<std::pair<int, int>> found; // line, column
    for (const SearchMatch& match : matches) {
        if (match.line() < 1 || match.line() > lines.size()) {
            return QStringLiteral("line %1 of %2").arg(match.line()).arg(lines.size());
        }
        const Line& line = lines[match.line() - 1];
        if (match.line_text() != line.text) {
            return QStringLiteral("line text of line %1 differs").arg(match.line());
        }
        if (match.col() < 1 || match.length() < 1 ||
            match.col() - 1 + match.length() > line.text.size()) {
            return QStringLiteral("match %1+%2 outside line %3 of %4 characters")
                .arg(match.col())
                .arg(match.length())
                .arg(match.line())
                .arg(line.text.size());
        }
        // Positions must strictly increase, so the same match reported twice fails as well.
        if (!found.isEmpty() && (found.last().first > match.line() ||
                                 (found.last().first == match.line() &&
                                  found.last().second >= match.col()))) {
            return QStringLiteral("matches out of order");
        }
        const QStringView matched = QStringView(line.text).mid(match.col() - 1, match.length());
        if (case_sensitive ? matched != needle : !same_ignoring_case(matched, needle)) {
            return QStringLiteral("matched %1 for the needle %2")
                .arg(hex_of(matched.toString()), hex_of(needle));
        }
        if (whole_words && !whole_word_at(text, line.start + match.col() - 1, match.length(), needle)) {
            return QStringLiteral("match at %1:%2 is not a whole word").arg(match.line()).arg(match.col());
        }
        found.append({match.line(), match.col()});
    }
    // Only here can a missed match show up; the checks above look just at the matches reported.
    if (case_sensitive) {
        // A plain search, left to right and not overlapping, keeping what
        // lies within one line.
        QList<std::pair<int, int>> expected;
        qsizetype from = 0;
        while ((from = text.indexOf(needle, from)) >= 0) {
            if (whole_words && !whole_word_at(text, from, needle.size(), needle)) {
                // One step, not the needle's length, because the next hit may overlap the rejected
                // one: with "a a" in "xa a a", the hit at 1 fails and the one at 3 counts.
                ++from;
                continue;
            }
            int line = 0;
            while (line + 1 < lines.size() && lines[line + 1].start <= from) {
                ++line;
            }
            if (from + needle.size() <= lines[line].start + lines[line].text.size()) {
                expected.append({line + 1, static_cast<int>(from - lines[line].start + 1)});
            }
            // A hit dropped for crossing a line break is skipped whole too.
            from += needle.size();
        }
        if (expected != found) {
            return QStringLiteral("%1 matches where a plain search finds %2")
                .arg(found.size())
                .arg(expected.size());
        }
    }
    return {};
}

} // namespace tavrin::fuzz
