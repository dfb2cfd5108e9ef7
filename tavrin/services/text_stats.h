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

} // namespace tavrin
