#include "ui/markdown_highlighter.h"

#include "services/syntax_colours.h"
#include "services/theme.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace tavrin {

namespace {

constexpr int outside_fence = 0;
constexpr int inside_fence = 1;
// A line's state keeps whether the next line starts in a fence in its lowest
// bit and an overlay's state above it.
constexpr int fence_bits = 1;

QTextCharFormat coloured(MarkdownStyle style, bool dark) {
    const SyntaxColour colour =
        syntax_colour(style, dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QTextCharFormat format;
    if (colour.foreground) {
        format.setForeground(*colour.foreground);
    }
    if (colour.background) {
        format.setBackground(*colour.background);
    }
    return format;
}

QTextCharFormat heading(MarkdownStyle style, bool dark, int size_adjustment) {
    QTextCharFormat format = coloured(style, dark);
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

MarkdownHighlighter::MarkdownHighlighter(QTextDocument* document, const QString& theme)
    : QSyntaxHighlighter(document)
    , dark_(is_dark_theme(theme)) {
    build_formats();
}

void MarkdownHighlighter::build_formats() {
    using Style = MarkdownStyle;
    formats_[index(Style::heading1)] = heading(Style::heading1, dark_, 6);
    formats_[index(Style::heading2)] = heading(Style::heading2, dark_, 4);
    formats_[index(Style::heading3)] = heading(Style::heading3, dark_, 2);
    formats_[index(Style::heading4)] = heading(Style::heading4, dark_, 0);
    formats_[index(Style::heading5)] = heading(Style::heading5, dark_, 0);
    formats_[index(Style::heading6)] = heading(Style::heading6, dark_, 0);

    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    formats_[index(Style::bold)] = bold;
    QTextCharFormat italic;
    italic.setFontItalic(true);
    formats_[index(Style::italic)] = italic;

    formats_[index(Style::code_fence)] = monospace(coloured(Style::code_fence, dark_));
    formats_[index(Style::inline_code)] = monospace(coloured(Style::inline_code, dark_));

    QTextCharFormat link = coloured(Style::link, dark_);
    link.setFontUnderline(true);
    formats_[index(Style::link)] = link;
    formats_[index(Style::quote)] = coloured(Style::quote, dark_);
    formats_[index(Style::list_marker)] = coloured(Style::list_marker, dark_);
}

void MarkdownHighlighter::set_theme(const QString& theme) {
    const bool dark = is_dark_theme(theme);
    if (dark == dark_) {
        return;
    }
    const std::array<QTextCharFormat, markdown_style_count> before = formats_;
    dark_ = dark;
    build_formats();
    QTextDocument* text = document();
    if (text == nullptr) {
        return;
    }
    // Every line keeps its looks, only their colours change: each one's
    // formats are swapped in place and the document is laid out once. Qt's
    // rehighlight() would lay a shown editor out again after every line,
    // minutes on a long document.
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        QList<QTextLayout::FormatRange> ranges = layout->formats();
        bool swapped = false;
        for (QTextLayout::FormatRange& range : ranges) {
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (range.format == before[i]) {
                    range.format = formats_[i];
                    swapped = true;
                    break;
                }
            }
        }
        if (swapped) {
            layout->setFormats(ranges);
        }
    }
    text->markContentsDirty(0, text->characterCount());
}

const QTextCharFormat& MarkdownHighlighter::style_format(MarkdownStyle style) const {
    return formats_[index(style)];
}

bool inside_fenced_code(const QTextBlock& block) {
    const QTextBlock previous = block.previous();
    return previous.isValid() && previous.userState() >= 0 &&
           (previous.userState() & inside_fence) != 0;
}

void MarkdownHighlighter::set_overlay(OverlayFunction overlay, const QTextCharFormat& mark) {
    overlay_ = std::move(overlay);
    mark_ = mark;
}

void MarkdownHighlighter::highlightBlock(const QString& text) {
    // Qt gives -1 for a line before the first and for one not yet
    // highlighted; both count as outside a fence.
    const int previous = previousBlockState();
    const bool inside = previous >= 0 && (previous & inside_fence) != 0;
    const LineStyles styles = styler_.style_line(text, inside);
    // setFormat replaces what an earlier range set, so the later rules win.
    for (const StyledRange& range : styles.ranges) {
        setFormat(range.start, range.length, formats_[index(range.style)]);
    }
    int state = styles.inside_fence ? inside_fence : outside_fence;
    if (overlay_) {
        const Overlay overlay =
            overlay_(currentBlock(), text, previous < 0 ? -1 : previous >> fence_bits);
        for (const auto& [start, length] : overlay.ranges) {
            // Merged run by run, so the colouring below the mark stays.
            int run = start;
            while (run < start + length) {
                const QTextCharFormat below = format(run);
                int end = run + 1;
                while (end < start + length && format(end) == below) {
                    ++end;
                }
                QTextCharFormat merged = below;
                merged.merge(mark_);
                setFormat(run, end - run, merged);
                run = end;
            }
        }
        state |= overlay.state << fence_bits;
    }
    setCurrentBlockState(state);
}

} // namespace tavrin
