#pragma once

#include <QString>

#include <cstddef>

namespace tavrin {

// White space for counting words and trimming outline lines: U+0009..U+000D,
// U+001C..U+001F, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool is_count_space(char16_t c);

struct TextCounts {
    const std::size_t words;
    const std::size_t chars; // Unicode code points: an emoji counts once
};

TextCounts count_text(const QString& text);

// The text without the white space above at either end.
QString trim_count_space(const QString& text);

// Whether the text holds a letter written right to left (Unicode bidi class
// R or AL), the only characters from which Qt takes a line to run right to
// left.
bool has_right_to_left(QStringView text);

// The length of the text's longest line (the runs between line feeds), in
// UTF-16 code units.
qsizetype longest_line(const QString& text);

// The longest stretch of the line (in UTF-16 code units) between two places
// where Unicode lets a line break, its start and end counting as such.
qsizetype longest_unbreakable_run(QStringView line);

// From this long a stretch with nowhere to break on, the editor shows its
// line unwrapped. Qt wraps a row at a word's end when it can and looks for
// that end before each row it lays out; on such a stretch it looks to the
// stretch's end every time, so the layout's cost grows with the square of the
// stretch: a line of 100,000 "[" took a second of the window's time, one of
// 10,000 a hundredth.
inline constexpr qsizetype max_wrapped_run = 10000;

// Whether the editor shows this line unwrapped.
bool shown_unwrapped(QStringView line);

// The longest line the editor takes. The text widget lays a whole line out
// again at every keystroke in it and at every change of width, so its cost
// grows with the line: a line of 100,000 characters takes a fifth of a
// second a keystroke, one of 50 million never finished opening.
inline constexpr qsizetype max_editor_line = 200000;

// Why the editor does not take the text, as a sentence for the user; empty
// when it does.
QString editor_refusal(const QString& text);

// Why the editor does not take `inserted` in place of a selection that has
// `head` characters of its line before it and `tail` after it, as a sentence
// for the user; empty when it does. A paste or a drop that makes a line
// longer than the editor takes would freeze it, and the saved file would no
// longer open.
QString insertion_refusal(qsizetype head, const QString& inserted, qsizetype tail);

// The largest file the editor opens. A 10 MB document already takes seconds
// to open and several hundred MB of memory in the text widget; far larger
// ones would take minutes and gigabytes.
inline constexpr qint64 max_editor_bytes = 16 * 1024 * 1024;

// Why the editor does not open a file of this many bytes, as a sentence for
// the user; empty when it does. Asked before the file is read.
QString editor_size_refusal(qint64 bytes);

} // namespace tavrin
