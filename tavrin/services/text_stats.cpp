/*
 * Measures UTF-16 text and checks it against the editor's limits. One white-space test serves both
 * the word count and the trimming, so the two agree on where a word ends. The line-length
 * functions feed the refusals, which return a Spanish sentence when a limit is passed and an empty
 * string otherwise. Line lengths are in UTF-16 code units, whereas the character count is in code
 * points. No function keeps state between calls.
 */
#include "services/text_stats.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrin {

bool is_count_space(char16_t c) {
    if (c <= 0x20) {
        return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20);
    }
    // No white space lies between U+0021 and U+0084, so ordinary ASCII letters leave here without
    // running the long chain below.
    if (c < 0x85) {
        return false;
    }
    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool has_right_to_left(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        // Some right-to-left scripts, such as Adlam, lie outside the BMP, so both halves must be
        // joined before the lookup. An unpaired surrogate is looked up as it stands.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const QChar::Direction direction = QChar::direction(code);
        if (direction == QChar::DirR || direction == QChar::DirAL) {
            return true;
        }
    }
    return false;
}

// A word is counted at its first non-space character, so repeated or outer spaces add none: " ab
// c" gives 2 words and 6 characters.
TextCounts count_text(const QString& text) {
    std::size_t words = 0;
    std::size_t chars = 0;
    bool in_word = false;
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        // The low half of a surrogate pair belongs to the code point already
        // counted. Every white-space character lies in the BMP.
        if (!(c >= 0xdc00 && c <= 0xdfff && i > 0 && data[i - 1] >= 0xd800 &&
              data[i - 1] <= 0xdbff)) {
            ++chars;
        }
        if (is_count_space(c)) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return {words, chars};
}

QString trim_count_space(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_count_space(text.at(begin).unicode())) {
        ++begin;
    }
    // Stopping at begin matters for text that is all white space: both indexes meet and the result
    // is empty.
    while (end > begin && is_count_space(text.at(end - 1).unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Keeps the widest gap between neighbouring boundaries. "ab cd" breaks at 3 and 5, so the gaps are
// 3 and 2 and the result is 3: a space counts with the stretch before it.
qsizetype longest_unbreakable_run(QStringView line) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.data(), line.size());
    qsizetype longest = 0;
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        longest = std::max(longest, at - last);
        last = at;
    }
    return std::max(longest, line.size() - last);
}

bool shown_unwrapped(QStringView line) {
    // A shorter line cannot hold such a stretch; most lines are looked at no
    // further.
    return line.size() >= max_wrapped_run && longest_unbreakable_run(line) >= max_wrapped_run;
}

// A trailing line feed opens a last, empty line: "abc\nde\n" has lines of 3, 2 and 0 and gives 3.
qsizetype longest_line(const QString& text) {
    qsizetype longest = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        longest = std::max(longest, (end < 0 ? text.size() : end) - start);
        if (end < 0) {
            return longest;
        }
        start = end + 1;
    }
}

QString editor_refusal(const QString& text) {
    const qsizetype longest = longest_line(text);
    if (longest > max_editor_line) {
        return QStringLiteral("tiene una línea de %1 caracteres y el editor solo abre líneas de "
                              "hasta %2.")
            .arg(longest)
            .arg(max_editor_line);
    }
    return QString();
}

QString insertion_refusal(qsizetype head, const QString& inserted, qsizetype tail) {
    const qsizetype first_break = inserted.indexOf(QLatin1Char('\n'));
    qsizetype longest = 0;
    if (first_break < 0) {
        longest = head + inserted.size() + tail;
    } else {
        const qsizetype last_break = inserted.lastIndexOf(QLatin1Char('\n'));
        // The first inserted line joins the head and the last joins the tail; longest_line covers
        // those between. With head 10, "ab\ncd" and tail 5 the candidates are 12, 7 and 2, so the
        // result is 12.
        longest = std::max(
            {head + first_break, inserted.size() - last_break - 1 + tail, longest_line(inserted)});
    }
    if (longest > max_editor_line) {
        return QStringLiteral("No se insertó el texto: la línea tendría %1 caracteres y el editor "
                              "solo admite líneas de hasta %2.")
            .arg(longest)
            .arg(max_editor_line);
    }
    return QString();
}

QString editor_size_refusal(qint64 bytes) {
    if (bytes <= max_editor_bytes) {
        return QString();
    }
    const auto megabytes = [](qint64 count) {
        return QString::number(double(count) / (1024.0 * 1024.0), 'f', 1)
            .replace(QLatin1Char('.'), QLatin1Char(','));
    };
    return QStringLiteral("ocupa %1 MB y el editor solo abre archivos de hasta %2 MB.")
        .arg(megabytes(bytes), QString::number(max_editor_bytes / (1024 * 1024)));
}

} // namespace tavrin
