#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavrin {

// The looks a Markdown source line can take in the editor.
enum class MarkdownStyle : std::uint8_t {
    heading1,
    heading2,
    heading3,
    heading4,
    heading5,
    heading6,
    bold,
    italic,
    inline_code,
    code_fence,
    link,
    quote,
    list_marker,
};

inline constexpr int markdown_style_count = 13;

struct StyledRange {
    int start;  // in UTF-16 code units of the line
    int length; // in UTF-16 code units
    MarkdownStyle style;

    bool operator==(const StyledRange&) const = default;
};

struct LineStyles {
    // In the order they are to be applied: where two ranges overlap, the
    // later one replaces the earlier one.
    std::vector<StyledRange> ranges;
    // Whether the next line starts inside a fenced code block.
    bool inside_fence = false;
};

// Styles one line of Markdown source at a time, carrying only whether the line
// starts inside a backtick fence. Holds its regular expressions so that they
// are compiled once, not per line.
class MarkdownLineStyler {
public:
    MarkdownLineStyler();

    // `line` holds no line break.
    LineStyles style_line(const QString& line, bool inside_fence) const;

private:
    QRegularExpression heading_;
    QRegularExpression bold_;
    QRegularExpression italic_;
    QRegularExpression inline_code_;
    QRegularExpression quote_;
    QRegularExpression list_marker_;
};

} // namespace tavrin
