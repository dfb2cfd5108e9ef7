#pragma once

#include "services/markdown_syntax.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>
#include <functional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace tavrin {

// Whether the block lies inside a fenced code block, its closing fence
// included, as the highlighter of its document last coloured it; false in a
// document that has none.
bool inside_fenced_code(const QTextBlock& block);

// Colours the Markdown source of an editor's document line by line: headings
// by level, quotes, list markers, inline code, links, bold, italic and whole
// fenced code blocks. Changes only how the text looks. The colours are those
// of the application theme it is given.
//
// Attach it before the text is set: the text is then coloured as it goes in,
// in one pass. Qt's rehighlight() on a shown editor lays the document out
// again after every line, which takes seconds on a long document.
class MarkdownHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // theme: "dark" in any letter case for the dark theme's colours, anything
    // else for the light theme's.
    explicit MarkdownHighlighter(QTextDocument* document, const QString& theme = QString());

    const QTextCharFormat& style_format(MarkdownStyle style) const;
    // Gives the whole document the theme's colours when they differ from the
    // ones in use.
    void set_theme(const QString& theme);
    bool dark() const { return dark_; }

    // Marks laid over the colouring of a line, such as misspelt words.
    struct Overlay {
        std::vector<std::pair<int, int>> ranges; // start and length in the line
        // Whatever the overlay carries from this line into the next: Qt
        // highlights the next line again whenever it changes.
        int state = 0;
    };
    // Given the line, its text and the state the overlay left on the line
    // before (-1 before the first line or a line not yet highlighted).
    using OverlayFunction = std::function<Overlay(const QTextBlock&, const QString&, int)>;
    // Every line highlighted from now on takes the marks' format over the
    // ranges the function gives; an empty function takes the overlay away.
    void set_overlay(OverlayFunction overlay, const QTextCharFormat& mark);

protected:
    void highlightBlock(const QString& text) override;

private:
    void build_formats();

    bool dark_ = false;
    std::array<QTextCharFormat, markdown_style_count> formats_;
    MarkdownLineStyler styler_;
    OverlayFunction overlay_;
    QTextCharFormat mark_;
};

} // namespace tavrin
