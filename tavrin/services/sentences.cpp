/*
 * Cuts Spanish prose with Markdown marks into sentences and finds the paragraph around a line. One
 * forward scan in sentence_spans does the cutting: at a line break it asks the heading and list
 * checks about a block boundary, at a run of marks it asks sentence_end whether the sentence
 * stops. sentence_at and split_sentences build on its spans, so a change of its rules reaches
 * both. paragraph_lines works on lines fetched through a callback and shares the block checks.
 */
#include "services/sentences.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tavrin {

namespace {

bool is_terminator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!') ||
           c == QChar(0x2026);
}

// What may close a sentence after its mark: quotes, brackets and the
// Markdown marks of emphasis and code.
bool is_closer(QChar c) {
    static const QString closers = QStringLiteral("\"')]*_`\u201D\u2019\u00BB");
    return closers.contains(c);
}

bool is_space(QChar c) {
    return c.isSpace();
}

// Words that a full stop follows without ending the sentence, lower case.
bool is_abbreviation(QStringView word) {
    // A size larger than the number of entries would leave null strings at the end, and a smaller
    // one does not compile. Entries must be lower case, as the lookup lowers the word first.
    static const std::array<QString, 46> words = {
        QStringLiteral("sr"),    QStringLiteral("sra"),  QStringLiteral("srta"),
        QStringLiteral("sres"),  QStringLiteral("sras"), QStringLiteral("dr"),
        QStringLiteral("dra"),   QStringLiteral("dres"), QStringLiteral("dña"),
        QStringLiteral("ud"),    QStringLiteral("uds"),  QStringLiteral("vd"),
        QStringLiteral("vds"),   QStringLiteral("etc"),  QStringLiteral("pág"),
        QStringLiteral("págs"),  QStringLiteral("pag"),  QStringLiteral("pp"),
        QStringLiteral("ej"),    QStringLiteral("núm"),  QStringLiteral("num"),
        QStringLiteral("art"),   QStringLiteral("cap"),  QStringLiteral("vol"),
        QStringLiteral("fig"),   QStringLiteral("ed"),   QStringLiteral("aprox"),
        QStringLiteral("av"),    QStringLiteral("avda"), QStringLiteral("prof"),
        QStringLiteral("profa"), QStringLiteral("lic"),  QStringLiteral("ing"),
        QStringLiteral("tel"),   QStringLiteral("dpto"), QStringLiteral("depto"),
        QStringLiteral("admón"), QStringLiteral("cía"),  QStringLiteral("vs"),
        QStringLiteral("cf"),    QStringLiteral("ee"),   QStringLiteral("uu"),
        QStringLiteral("izq"),   QStringLiteral("dcha"), QStringLiteral("máx"),
        QStringLiteral("mín"),
    };
    if (word.size() == 1) {
        // An initial: "J. Pérez", "p. ej.".
        return true;
    }
    const QString lowered = word.toString().toLower();
    return std::find(words.begin(), words.end(), lowered) != words.end();
}

// The letters just before position.
QStringView word_before(QStringView text, int position) {
    int start = position;
    while (start > 0 && text[start - 1].isLetter()) {
        --start;
    }
    return text.mid(start, position - start);
}

// Up to three spaces, one to six "#", then a space or the line's end: "## Título" passes, "#tag"
// does not. The whole run of hashes is counted before the check, so seven fail.
bool is_heading(QStringView line) {
    int i = 0;
    while (i < line.size() && i < 3 && line[i] == QLatin1Char(' ')) {
        ++i;
    }
    int hashes = 0;
    while (i < line.size() && line[i] == QLatin1Char('#')) {
        ++hashes;
        ++i;
    }
    return hashes >= 1 && hashes <= 6 && (i == line.size() || line[i] == QLatin1Char(' '));
}

// Indentation of whatever depth is skipped, so nested items count. The space after the marker
// tells "- uno" from "-5" and "* uno" from "**uno**".
bool is_list_item(QStringView line) {
    int i = 0;
    while (i < line.size() && line[i].isSpace()) {
        ++i;
    }
    if (i >= line.size()) {
        return false;
    }
    const QChar first = line[i];
    if (first == QLatin1Char('-') || first == QLatin1Char('*') || first == QLatin1Char('+')) {
        return i + 1 == line.size() || line[i + 1] == QLatin1Char(' ');
    }
    int digits = 0;
    while (i < line.size() && line[i].isDigit() && digits < 10) {
        ++digits;
        ++i;
    }
    return digits > 0 && i < line.size() &&
           (line[i] == QLatin1Char('.') || line[i] == QLatin1Char(')')) &&
           (i + 1 == line.size() || line[i + 1] == QLatin1Char(' '));
}

QStringView line_from(QStringView text, int start) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    return text.mid(start, (end < 0 ? text.size() : end) - start);
}

// Whether the full stop at mark follows the number that opens a list item.
bool ends_list_number(QStringView text, int mark) {
    // For "1. Primero" mark is 1, the walk back reaches 0 and the answer is true, so the number
    // stays with its item. In "en 1990. Luego" it stops at the "n", and the full stop may end the
    // sentence.
    int i = mark;
    while (i > 0 && text[i - 1].isDigit()) {
        --i;
    }
    if (i == mark) {
        return false;
    }
    while (i > 0 && text[i - 1] == QLatin1Char(' ')) {
        --i;
    }
    return i == 0 || text[i - 1] == QLatin1Char('\n');
}

// Where the sentence whose marks run from mark to mark_end (one past the
// marks) ends, spaces after it included; -1 when it goes on.
int sentence_end(QStringView text, int mark, int mark_end) {
    const int n = int(text.size());
    if (mark_end - mark == 1 && text[mark] == QLatin1Char('.')) {
        const QStringView word = word_before(text, mark);
        // "etc." closes a list, and often the sentence with it: a capital
        // after it starts the next one, as after any full stop.
        const bool closes_list = word.compare(QLatin1String("etc"), Qt::CaseInsensitive) == 0;
        if ((!word.isEmpty() && is_abbreviation(word) && !closes_list) ||
            ends_list_number(text, mark)) {
            return -1;
        }
    }
    // For "Hola." Adiós, quotes included, mark is 5 and mark_end 6; the closing quote moves after
    // to 7 and the space to 8, which is returned because "A" is no small letter.
    int after = mark_end;
    while (after < n && is_closer(text[after])) {
        ++after;
    }
    if (after == n) {
        return n;
    }
    if (!is_space(text[after])) {
        return -1;
    }
    while (after < n && is_space(text[after])) {
        ++after;
    }
    // A dash of dialogue before a small letter goes on: "¿Vienes? —preguntó".
    const int word_start =
        after + 1 < n && (text[after] == QChar(0x2014) || text[after] == QChar(0x2013)) ? after + 1
                                                                                         : after;
    // Just a small letter holds the sentence open: a capital, a digit, a "¿" or a "#" starts the
    // next one.
    if (word_start < n && text[word_start].isLower()) {
        return -1;
    }
    return after;
}

} // namespace

bool is_blank_line(QStringView line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

bool opens_block(QStringView line) {
    return is_heading(line) || is_list_item(line);
}

// start is where the open sentence begins, i where the scan stands. Each span begins where the
// last one ended, which leaves no gaps. "Hola. ¿Qué tal? Bien" gives {0, 6}, {6, 16} and, from the
// rest after the loop, {16, 20}.
QList<TextSpan> sentence_spans(QStringView text) {
    const int n = int(text.size());
    QList<TextSpan> spans;
    int start = 0;
    // The closing marks that the open "¿" and "¡" wait for, innermost last.
    std::vector<QChar> awaited;
    const auto cut = [&](int end) {
        if (end > start) {
            spans.append({start, end});
            start = end;
        }
        // Forgets a "¿" or "¡" left unclosed before a block boundary; kept, it would hold back the
        // ends of sentences in the blocks after it.
        awaited.clear();
    };
    bool heading_line = is_heading(line_from(text, 0));
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            const bool next_opens = opens_block(line_from(text, i + 1));
            // A line of nothing but spaces belongs to the sentence before.
            if ((heading_line || next_opens) && !is_blank_line(text.mid(start, i - start))) {
                // The line break goes to the span that closes: for "uno" above "- dos" the spans
                // are {0, 4} and {4, 9}.
                cut(i + 1);
            }
            heading_line = is_heading(line_from(text, i + 1));
            ++i;
            continue;
        }
        if (c == QChar(0x00BF)) {
            awaited.push_back(QLatin1Char('?'));
        } else if (c == QChar(0x00A1)) {
            awaited.push_back(QLatin1Char('!'));
        }
        if (!is_terminator(c)) {
            ++i;
            continue;
        }
        // Takes the run of marks as one, closing the innermost opener first: in "¡¿Qué?!" the run
        // "?!" pops "?" and then "!", so the sentence may end there.
        int mark_end = i;
        while (mark_end < n && is_terminator(text[mark_end])) {
            if (!awaited.empty() && text[mark_end] == awaited.back()) {
                awaited.pop_back();
            }
            ++mark_end;
        }
        const int end = awaited.empty() ? sentence_end(text, i, mark_end) : -1;
        if (end >= 0) {
            cut(end);
            i = end;
        } else {
            // Jumps the whole run, or the last dot of "..." would be looked at again as a lone
            // full stop.
            i = mark_end;
        }
    }
    // An empty text still gets one span, {0, 0}, which lets sentence_at call last() on the result.
    if (start < n || spans.isEmpty()) {
        spans.append({start, n});
    }
    return spans;
}

TextSpan sentence_at(QStringView text, int position) {
    const QList<TextSpan> spans = sentence_spans(text);
    for (const TextSpan& span : spans) {
        if (position < span.end) {
            return span;
        }
    }
    return spans.last();
}

QStringList split_sentences(QStringView text) {
    QStringList sentences;
    for (const TextSpan& span : sentence_spans(text)) {
        const QString sentence = text.mid(span.start, span.end - span.start).trimmed().toString();
        if (std::any_of(sentence.begin(), sentence.end(),
                        [](QChar c) { return c.isLetterOrNumber(); })) {
            sentences.append(sentence);
        }
    }
    return sentences;
}

LineSpan paragraph_lines(const std::function<std::optional<QString>(int)>& line_at, int index,
                         int reach) {
    const std::optional<QString> here = line_at(index);
    if (!here || is_blank_line(*here) || is_heading(*here)) {
        return {index, index};
    }
    int first = index;
    QString first_text = *here;
    while (index - first < reach && !opens_block(first_text)) {
        const std::optional<QString> above = line_at(first - 1);
        if (!above || is_blank_line(*above) || is_heading(*above)) {
            break;
        }
        --first;
        first_text = *above;
    }
    int last = index;
    while (last - index < reach) {
        const std::optional<QString> below = line_at(last + 1);
        if (!below || is_blank_line(*below) || opens_block(*below)) {
            break;
        }
        ++last;
    }
    return {first, last};
}

} // namespace tavrin
