/*
 * Turns Markdown into plain prose blocks and derives counts, readability scores and reading times
 * from them. prose_blocks walks the text line by line, skips whole regions such as front matter,
 * fences and display mathematics, and gathers the remaining lines into a buffer that clean_inline
 * strips of markup when the block ends. count_prose feeds those blocks to the word, sentence and
 * syllable counters and sums the results in ProseCounts, which the readability formulas take as
 * their input. No state is kept between calls apart from constant tables and patterns.
 */
#include "services/prose_statistics.h"

#include "services/spanish_syllables.h"
#include "services/text_stats.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavrin {

namespace {

// An empty line counts as blank too, since all_of holds for an empty range.
bool is_blank(QStringView line) {
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return is_count_space(c.unicode()); });
}

// Columns of leading white space, a tab counting as four.
qsizetype indent_of(QStringView line) {
    qsizetype columns = 0;
    for (QChar c : line) {
        if (c == QLatin1Char(' ')) {
            ++columns;
        } else if (c == QLatin1Char('\t')) {
            columns += 4;
        } else {
            break;
        }
    }
    return columns;
}

// An open code fence: the character it is drawn with and how many of them, which a closing line
// must match or exceed.
struct Fence {
    QChar mark;
    qsizetype length;
};

// Four or more columns of indentation rule a fence out, as they mark indented code or the
// continuation of a list item.
std::optional<Fence> fence_opening(QStringView line) {
    if (indent_of(line) > 3) {
        return std::nullopt;
    }
    const QStringView text = line.trimmed();
    if (text.isEmpty() || (text[0] != QLatin1Char('`') && text[0] != QLatin1Char('~'))) {
        return std::nullopt;
    }
    qsizetype run = 0;
    while (run < text.size() && text[run] == text[0]) {
        ++run;
    }
    // Backticks further along the line mean an inline code span, so "```a```" opens nothing.
    // Without this test the rest of the text would be swallowed as code. Tildes have no such
    // limit.
    if (run < 3 || (text[0] == QLatin1Char('`') && text.mid(run).contains(QLatin1Char('`')))) {
        return std::nullopt;
    }
    return Fence{text[0], run};
}

// The run must fill the line and be at least as long as the opening one: a fence of four backticks
// runs on past a line of three, which lets code show fences of its own. An empty line gives a run
// of 0 and never closes.
bool closes_fence(QStringView line, const Fence& fence) {
    const QStringView text = line.trimmed();
    qsizetype run = 0;
    while (run < text.size() && text[run] == fence.mark) {
        ++run;
    }
    return run >= fence.length && run == text.size();
}

// The length of a list item's marker with its space ("- ", "12. ", "- [x] "),
// after the indentation; -1 when the line is no list item.
qsizetype list_marker(QStringView text) {
    qsizetype at = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('*') ||
                            text[0] == QLatin1Char('+'))) {
        at = 1;
    } else {
        // Nine digits at most: in "1234567890. x" the scan stops at the tenth digit, which is
        // neither "." nor ")", so the line stays a paragraph.
        while (at < text.size() && at < 9 && text[at].isDigit()) {
            ++at;
        }
        if (at == 0 || at >= text.size() ||
            (text[at] != QLatin1Char('.') && text[at] != QLatin1Char(')'))) {
            return -1;
        }
        ++at;
    }
    // White space or the end of the line must follow the marker. This keeps "**bold**", "-5" and
    // "3.14" from being read as list items.
    if (at < text.size() && text[at] != QLatin1Char(' ') && text[at] != QLatin1Char('\t')) {
        return -1;
    }
    while (at < text.size() && (text[at] == QLatin1Char(' ') || text[at] == QLatin1Char('\t'))) {
        ++at;
    }
    // A task box belongs to the marker. For "- [x] buy" the scan above stops at 2 and the box with
    // its space adds 4, so 6 characters are dropped and "buy" is left.
    static const QRegularExpression task(QStringLiteral("^\\[[ xX]\\]\\s+"));
    const QRegularExpressionMatch box = task.match(text.mid(at));
    return box.hasMatch() ? at + box.capturedLength() : at;
}

// Thematic breaks, setext underlines and the delimiter rows of tables.
bool is_rule_line(QStringView text) {
    static const QRegularExpression rule(
        QStringLiteral("^(?:(?:[-*_=]\\s*){3,}|=+|\\|?\\s*:?-+:?\\s*(?:\\|\\s*:?-+:?\\s*)*\\|?)$"));
    return rule.match(text).hasMatch();
}

// Matches link targets such as "[id]: address", which the reader never sees. Footnote definitions
// like "[^1]: text" have the same shape and match as well.
bool is_reference_definition(QStringView text) {
    static const QRegularExpression definition(QStringLiteral("^\\[[^\\]]+\\]:\\s"));
    return definition.match(text).hasMatch();
}

// Removes code spans: a run of backticks up to the next run of as many.
QString without_code_spans(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('`')) {
            out += text[i++];
            continue;
        }
        qsizetype run = 0;
        while (i + run < text.size() && text[i + run] == QLatin1Char('`')) {
            ++run;
        }
        const QString ticks(run, QLatin1Char('`'));
        qsizetype close = text.indexOf(ticks, i + run);
        // A hit followed by another backtick is part of a longer run, so the search moves on. In
        // "`a``b`" the hit at 2 is rejected and the one at 5 closes the span.
        while (close >= 0 && close + run < text.size() && text[close + run] == QLatin1Char('`')) {
            close = text.indexOf(ticks, close + run + 1);
        }
        // The space keeps the words on both sides apart: "a`x`b" becomes "a b". A run that never
        // closes loses its backticks alone, and the text after it is kept.
        out += QLatin1Char(' ');
        i = close < 0 ? i + run : close + run;
    }
    return out;
}

// One step of clean_inline: each match of pattern becomes replacement, where "\1" puts back the
// words that the pattern captured.
struct Rewrite {
    QRegularExpression pattern;
    QString replacement;
    // A character every match holds: a block without it skips the pattern,
    // which spares most blocks most patterns. Null for patterns run always.
    QChar needs;
};

// The order of the table matters. Images go before links, or "![alt](u)" would leave "!alt"
// behind; "&amp;" is resolved before the general entity pattern, so "R&amp;D" stays one word.
// Things that vanish leave a space to keep their neighbours apart, while emphasis marks leave
// nothing, so "**ca**sa" gives "casa". The single-dollar pattern wants no space inside its dollars
// and no digit after them, which leaves "$5 and $10" alone.
QString clean_inline(const QString& raw) {
    // In their order: what goes whole, then what keeps its words, then the
    // marks of emphasis and escapes.
    static const QList<Rewrite> rewrites = {
        {QRegularExpression(QStringLiteral("<!--.*?-->")), QStringLiteral(" "), QLatin1Char('<')},
        {QRegularExpression(QStringLiteral("\\$\\$.+?\\$\\$")), QStringLiteral(" "),
         QLatin1Char('$')},
        {QRegularExpression(QStringLiteral("\\\\\\(.+?\\\\\\)|\\\\\\[.+?\\\\\\]")),
         QStringLiteral(" "), QLatin1Char('\\')},
        {QRegularExpression(
             QStringLiteral("(?<![\\\\$\\w])\\$(?=[^\\s$])(?:[^$]*?[^\\s$\\\\])?\\$(?!\\d)")),
         QStringLiteral(" "), QLatin1Char('$')},
        {QRegularExpression(QStringLiteral("!\\[[^\\]]*\\](?:\\([^)]*\\)|\\[[^\\]]*\\])")),
         QStringLiteral(" "), QLatin1Char('!')},
        {QRegularExpression(QStringLiteral("\\[\\^[^\\]]*\\]")), QString(), QLatin1Char('[')},
        {QRegularExpression(QStringLiteral("\\[\\[(?:[^\\]|]*\\|)?([^\\]]*)\\]\\]")),
         QStringLiteral("\\1"), QLatin1Char('[')},
        {QRegularExpression(QStringLiteral("\\[([^\\]]*)\\](?:\\([^)]*\\)|\\[[^\\]]*\\])")),
         QStringLiteral("\\1"), QLatin1Char('[')},
        {QRegularExpression(QStringLiteral("<(?:[a-zA-Z][a-zA-Z0-9+.-]*:|[^>\\s@]+@)[^>\\s]*>")),
         QStringLiteral(" "), QLatin1Char('<')},
        {QRegularExpression(QStringLiteral("</?[A-Za-z][^>]*>")), QStringLiteral(" "),
         QLatin1Char('<')},
        {QRegularExpression(
             QStringLiteral("\\b(?:(?:https?|ftp|file)://|www\\.)\\S*[^\\s.,;:!?)\\]»\"”']|"
                            "[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+")),
         QStringLiteral(" "), QLatin1Char('.')},
        {QRegularExpression(QStringLiteral("&nbsp;|&#160;")), QStringLiteral(" "),
         QLatin1Char('&')},
        {QRegularExpression(QStringLiteral("&amp;")), QStringLiteral("&"), QLatin1Char('&')},
        {QRegularExpression(QStringLiteral("&[a-zA-Z]+;|&#\\d+;")), QStringLiteral(" "),
         QLatin1Char('&')},
        {QRegularExpression(QStringLiteral("\\*+|~~|==|(?<!\\w)_+|_+(?!\\w)")), QString(), QChar()},
        {QRegularExpression(QStringLiteral("\\\\([!-/:-@\\[-`{-~])")), QStringLiteral("\\1"),
         QLatin1Char('\\')},
    };
    // Code spans go first, so that brackets, dollars or tags inside them cannot pair up with
    // markup outside.
    QString text = raw.contains(QLatin1Char('`')) ? without_code_spans(raw) : raw;
    for (const Rewrite& rewrite : rewrites) {
        if (rewrite.needs.isNull() || text.contains(rewrite.needs)) {
            text.replace(rewrite.pattern, rewrite.replacement);
        }
    }
    // Collapses the spaces the replacements left and trims the ends, so that character counts do
    // not depend on how much markup was removed.
    return text.simplified();
}

// Skips front matter between "---" (or "+++") lines at the very start.
qsizetype after_front_matter(const QStringList& lines) {
    if (lines.isEmpty()) {
        return 0;
    }
    const QString first = lines.first().trimmed();
    if (first != QLatin1String("---") && first != QLatin1String("+++")) {
        return 0;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line == first || (first == QLatin1String("---") && line == QLatin1String("..."))) {
            return i + 1;
        }
    }
    // With no closing line there is no front matter, and the first line is then handled like any
    // other, "---" as a rule.
    return 0;
}

// The line after the display mathematics that opens at lines[at] ("$$",
// "\[", "\begin{...}"); at itself when none opens there.
qsizetype after_display_math(const QStringList& lines, qsizetype at) {
    const QString text = lines[at].trimmed();
    QString close;
    if (text.startsWith(QLatin1String("$$"))) {
        close = QStringLiteral("$$");
    } else if (text.startsWith(QLatin1String("\\["))) {
        close = QStringLiteral("\\]");
    } else if (text.startsWith(QLatin1String("\\begin{"))) {
        close = QStringLiteral("\\end{");
    } else {
        return at;
    }
    // The search starts at 2 so that the opening "$$" is not taken for its own end. Skipping goes
    // by whole lines, so words after the closing mark on its line go too.
    if (text.size() > 2 && text.indexOf(close, 2) >= 0) {
        return at + 1;
    }
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        if (lines[i].contains(close)) {
            return i + 1;
        }
    }
    // Mathematics that is never closed takes the rest of the text with it.
    return lines.size();
}

// The line after an HTML comment or element block that opens at lines[at];
// at itself when none opens there.
qsizetype after_html_block(const QStringList& lines, qsizetype at) {
    // The comment must be the first thing on its line. One that follows words is left to
    // clean_inline, as are HTML tags, which this function does not look for.
    const qsizetype open = lines[at].indexOf(QLatin1String("<!--"));
    if (open < 0 || !lines[at].left(open).trimmed().isEmpty()) {
        return at;
    }
    if (lines[at].indexOf(QLatin1String("-->"), open + 4) >= 0) {
        return at + 1;
    }
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        if (lines[i].contains(QLatin1String("-->"))) {
            return i + 1;
        }
    }
    return lines.size();
}

bool has_letter_or_digit(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

// Lines collect in current until something ends the block: a blank line, a heading, a list marker,
// a table row, a rule or a skipped region. Cleaning waits until then, so a link or code span
// broken over two lines is still seen whole.
QStringList prose_blocks(const QString& markdown) {
    QStringList lines = markdown.split(QLatin1Char('\n'));
    // Splitting at "\n" leaves a "\r" on lines with Windows endings; it is removed here.
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    QStringList blocks;
    QString current;
    // Ends the block in progress. Calling it with nothing gathered is harmless, because a block
    // without a letter or digit is dropped, which also discards one that held just an image or a
    // formula.
    const auto flush = [&] {
        const QString clean = clean_inline(current);
        if (has_letter_or_digit(clean)) {
            blocks.append(clean);
        }
        current.clear();
    };
    bool previous_blank = true;
    bool in_list = false;
    qsizetype i = after_front_matter(lines);
    while (i < lines.size()) {
        const QString& line = lines[i];
        // Fences are tested before all else, so that "$$", "<!--" or "#" inside code opens
        // nothing.
        if (const std::optional<Fence> fence = fence_opening(line)) {
            flush();
            ++i;
            while (i < lines.size() && !closes_fence(lines[i], *fence)) {
                ++i;
            }
            // Steps over the closing line. For an unclosed fence i ends up one past the size,
            // which the loop condition allows for.
            ++i;
            previous_blank = false;
            continue;
        }
        // Both helpers return i when nothing opens, and a line cannot open both kinds, so the
        // larger value is the one that moved.
        if (const qsizetype next =
                std::max(after_display_math(lines, i), after_html_block(lines, i));
            next != i) {
            flush();
            i = next;
            continue;
        }
        ++i;
        if (is_blank(line)) {
            flush();
            previous_blank = true;
            continue;
        }
        const qsizetype indent = indent_of(line);
        // Indentation means code only after a blank line and outside a list. Within a list it is a
        // further paragraph of the item, and right after a text line it continues the paragraph.
        if (indent >= 4 && previous_blank && !in_list && current.isEmpty()) {
            continue; // indented code; stays "after a blank" for its next line
        }
        // An unindented line after a blank one leaves the list; if it is an item itself, in_list
        // is set again below.
        if (indent == 0 && previous_blank) {
            in_list = false;
        }
        previous_blank = false;
        QStringView text = QStringView(line).trimmed();
        // Nested quotes such as "> > text" lose all their marks, and what is left is then treated
        // like an unquoted line.
        while (text.startsWith(QLatin1Char('>'))) {
            text = text.mid(1).trimmed();
        }
        // Tested before the list marker, since "- - -" would pass as an item. Flushing at an
        // underline of "---" or "===" also makes the title above it a block of its own.
        if (text.isEmpty() || is_rule_line(text) || is_reference_definition(text)) {
            flush();
            continue;
        }
        if (text.startsWith(QLatin1Char('#'))) {
            static const QRegularExpression heading(
                QStringLiteral("^#{1,6}(?:\\s+|$)(.*?)(?:\\s+#+)?\\s*$"));
            const QRegularExpressionMatch match = heading.match(text);
            // "#tag" has no space after the mark, does not match, and goes on as paragraph text.
            // Closing marks are left out: "## Title ##" gives "Title".
            if (match.hasMatch()) {
                flush();
                current = match.captured(1);
                flush();
                continue;
            }
        }
        if (const qsizetype marker = list_marker(text); marker >= 0) {
            flush();
            in_list = true;
            text = text.mid(marker);
        } else if (text.startsWith(QLatin1Char('|'))) {
            // Each table row is a block, its cells parted by spaces so that their words do not
            // merge.
            flush();
            current = text.toString().replace(QLatin1Char('|'), QLatin1Char(' '));
            flush();
            continue;
        }
        // Stands for the line break, which would otherwise join the last word of one line to the
        // first of the next.
        current += QLatin1Char(' ');
        current += text;
    }
    flush();
    return blocks;
}

QStringList prose_words(QStringView text) {
    QStringList words;
    qsizetype start = -1;
    // Runs one step past the end, where the position counts as white space, so that a word at the
    // very end is closed as well.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || is_count_space(text[i].unicode());
        if (space && start >= 0) {
            const QStringView word = text.mid(start, i - start);
            if (has_letter_or_digit(word)) {
                words.append(word.toString());
            }
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

ProseCounts count_prose(const QString& markdown, ProseLanguage language) {
    ProseCounts counts;
    const auto syllables_of =
        language == ProseLanguage::spanish ? spanish_syllables : english_syllables;
    // Counting block by block means that no sentence spans two blocks and that the breaks between
    // blocks add no characters. Headings, list items and table rows each count as a paragraph.
    for (const QString& block : prose_blocks(markdown)) {
        ++counts.paragraphs;
        const TextCounts text = count_text(block);
        counts.chars += qsizetype(text.chars);
        counts.chars_no_spaces +=
            qsizetype(text.chars) - std::count_if(block.begin(), block.end(), [](QChar c) {
                return is_count_space(c.unicode());
            });
        counts.sentences += split_sentences(block).size();
        for (const QString& word : prose_words(block)) {
            ++counts.words;
            counts.syllables += syllables_of(word);
        }
    }
    return counts;
}

// The spelling setting decides by itself only for English; any other first language, or an empty
// list, leaves it to the word counts.
ProseLanguage guess_prose_language(QStringView text, const QStringList& spell_languages) {
    if (!spell_languages.isEmpty() && spell_languages.first().startsWith(QLatin1String("en"))) {
        return ProseLanguage::english;
    }
    static const QSet<QString> spanish = {
        QStringLiteral("de"),   QStringLiteral("la"),   QStringLiteral("que"),
        QStringLiteral("el"),   QStringLiteral("los"),  QStringLiteral("las"),
        QStringLiteral("del"),  QStringLiteral("se"),   QStringLiteral("por"),
        QStringLiteral("una"),  QStringLiteral("es"),   QStringLiteral("con"),
        QStringLiteral("para"), QStringLiteral("su"),   QStringLiteral("al"),
        QStringLiteral("lo"),   QStringLiteral("como"), QStringLiteral("pero"),
        QStringLiteral("y"),    QStringLiteral("muy"),  QStringLiteral("está"),
    };
    static const QSet<QString> english = {
        QStringLiteral("the"),  QStringLiteral("of"),  QStringLiteral("and"),
        QStringLiteral("to"),   QStringLiteral("is"),  QStringLiteral("that"),
        QStringLiteral("it"),   QStringLiteral("for"), QStringLiteral("was"),
        QStringLiteral("with"), QStringLiteral("as"),  QStringLiteral("on"),
        QStringLiteral("be"),   QStringLiteral("are"), QStringLiteral("this"),
        QStringLiteral("by"),   QStringLiteral("not"), QStringLiteral("you"),
        QStringLiteral("he"),   QStringLiteral("at"),  QStringLiteral("from"),
    };
    // The start of a text tells its language as well as the whole.
    constexpr qsizetype sample = 20000;
    int spanish_hits = 0;
    int english_hits = 0;
    // Repeated words count each time. Lower case and the removal of punctuation let "The," match
    // "the".
    for (const QString& word : prose_words(text.left(sample))) {
        const QString bare = word.toLower().remove(QRegularExpression(QStringLiteral("[^\\w]")));
        spanish_hits += spanish.contains(bare) ? 1 : 0;
        english_hits += english.contains(bare) ? 1 : 0;
    }
    return english_hits > spanish_hits ? ProseLanguage::english : ProseLanguage::spanish;
}

// For 100 words, 200 syllables and 5 sentences, P is 200 and F is 5: 206.84 − 120 − 5.1 = 81.74.
// Words without a detected sentence count as one sentence.
double fernandez_huerta(const ProseCounts& counts) {
    if (counts.words == 0) {
        return 0.0;
    }
    const double p = 100.0 * double(counts.syllables) / double(counts.words);
    const double f =
        100.0 * double(std::max<qsizetype>(counts.sentences, 1)) / double(counts.words);
    return 206.84 - 0.60 * p - 1.02 * f;
}

// The same sample of 100 words, 200 syllables and 5 sentences gives 206.835 − 124.6 − 20 = 62.235,
// "Normal" on the INFLESZ scale. Taking at least one sentence avoids a division by zero.
double szigriszt_pazos(const ProseCounts& counts) {
    if (counts.words == 0) {
        return 0.0;
    }
    return 206.835 - 62.3 * double(counts.syllables) / double(counts.words) -
           double(counts.words) / double(std::max<qsizetype>(counts.sentences, 1));
}

QString inflesz_scale(double perspicuity) {
    if (perspicuity < 40.0) {
        return QStringLiteral("Muy difícil");
    }
    if (perspicuity < 55.0) {
        return QStringLiteral("Algo difícil");
    }
    if (perspicuity < 65.0) {
        return QStringLiteral("Normal");
    }
    // The lower limits belong to the easier band, so 40 is "Algo difícil" and 65 "Bastante fácil",
    // but here the limit is included: 80 is still "Bastante fácil".
    if (perspicuity <= 80.0) {
        return QStringLiteral("Bastante fácil");
    }
    return QStringLiteral("Muy fácil");
}

double flesch_reading_ease(const ProseCounts& counts) {
    if (counts.words == 0) {
        return 0.0;
    }
    return 206.835 -
           1.015 * double(counts.words) / double(std::max<qsizetype>(counts.sentences, 1)) -
           84.6 * double(counts.syllables) / double(counts.words);
}

// Keeps the fraction: 625 words are 2.5 pages.
double pages_of(qsizetype words) {
    return double(words) / double(words_per_page);
}

qint64 seconds_at(qsizetype words, int words_per_minute) {
    if (words_per_minute <= 0) {
        return 0;
    }
    // Adding the divisor less one rounds the whole division up: 201 words at 200 a minute give
    // (12060 + 199) / 200 = 61. The product is taken in 64 bits.
    return (qint64(words) * 60 + words_per_minute - 1) / words_per_minute;
}

// Whole minutes drop the "0 s", so 180 gives "3 min". From an hour on, seconds are cut off rather
// than rounded: 3899 gives "1 h 04 min".
QString duration_text(qint64 seconds) {
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return seconds % 60 == 0
                   ? QStringLiteral("%1 min").arg(seconds / 60)
                   : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    return QStringLiteral("%1 h %2 min")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

// QString::number writes a point and no thousands separators whatever the locale, so the
// replacement touches the decimal point alone.
QString decimal_text(double value) {
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace tavrin
