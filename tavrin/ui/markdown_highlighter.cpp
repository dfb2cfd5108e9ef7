#include "ui/markdown_highlighter.h"

#include <QColor>
#include <QFont>
#include <QStringList>

namespace tavrin {

namespace {

constexpr int outside_fence = 0;
constexpr int inside_fence = 1;

QTextCharFormat foreground(const char* colour) {
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(colour)));
    return format;
}

QTextCharFormat heading(const char* colour, int size_adjustment) {
    QTextCharFormat format = foreground(colour);
    format.setFontWeight(QFont::Bold);
    if (size_adjustment != 0) {
        format.setProperty(QTextFormat::FontSizeAdjustment, size_adjustment);
    }
    return format;
}

// The first family the system has is used.
QTextCharFormat monospace(QTextCharFormat format) {
    format.setFontFamilies(QStringList{QStringLiteral("Consolas"), QStringLiteral("Menlo"),
                                       QStringLiteral("Monaco"), QStringLiteral("Courier New"),
                                       QStringLiteral("monospace")});
    return format;
}

std::size_t index(MarkdownStyle style) {
    return static_cast<std::size_t>(style);
}

} // namespace

MarkdownHighlighter::MarkdownHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document) {
    formats_[index(MarkdownStyle::heading1)] = heading("#569cd6", 6);
    formats_[index(MarkdownStyle::heading2)] = heading("#569cd6", 4);
    formats_[index(MarkdownStyle::heading3)] = heading("#569cd6", 2);
    formats_[index(MarkdownStyle::heading4)] = heading("#569cd6", 0);
    formats_[index(MarkdownStyle::heading5)] = heading("#9cdcfe", 0);
    formats_[index(MarkdownStyle::heading6)] = heading("#9cdcfe", 0);

    QTextCharFormat& bold = formats_[index(MarkdownStyle::bold)];
    bold.setFontWeight(QFont::Bold);
    formats_[index(MarkdownStyle::italic)].setFontItalic(true);

    QTextCharFormat code = foreground("#ce9178");
    formats_[index(MarkdownStyle::code_fence)] = monospace(code);
    code.setBackground(QColor(QLatin1String("#323232")));
    formats_[index(MarkdownStyle::inline_code)] = monospace(code);

    QTextCharFormat link = foreground("#4ec9b0");
    link.setFontUnderline(true);
    formats_[index(MarkdownStyle::link)] = link;
    formats_[index(MarkdownStyle::quote)] = foreground("#b5cea8");
    formats_[index(MarkdownStyle::list_marker)] = foreground("#9cdcfe");
}

const QTextCharFormat& MarkdownHighlighter::style_format(MarkdownStyle style) const {
    return formats_[index(style)];
}

void MarkdownHighlighter::highlightBlock(const QString& text) {
    // Qt gives -1 for a line before the first and for one not yet
    // highlighted; both count as outside a fence.
    const bool inside = previousBlockState() == inside_fence;
    const LineStyles styles = styler_.style_line(text, inside);
    // setFormat replaces what an earlier range set, so the later rules win.
    for (const StyledRange& range : styles.ranges) {
        setFormat(range.start, range.length, formats_[index(range.style)]);
    }
    setCurrentBlockState(styles.inside_fence ? inside_fence : outside_fence);
}

} // namespace tavrin
