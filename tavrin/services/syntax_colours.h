#pragma once

#include "services/markdown_syntax.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tavrin {

// The editor's colours for one look of the Markdown source. An absent colour
// leaves the editor's own (the palette's text or base) showing through.
struct SyntaxColour {
    const std::optional<QColor> foreground;
    const std::optional<QColor> background;
};

// The colours of a style in the application theme: "dark" in any letter case
// gives the dark theme's, anything else the light theme's. Both sets share
// their hues; the light theme's are darker, to read on a white editor.
SyntaxColour syntax_colour(MarkdownStyle style, const QString& theme);

// The least contrast a style's text needs against what is behind it: list
// markers only mark where an item starts, everything else is read.
double required_contrast(MarkdownStyle style);

// The contrast ratio of two colours as the web's accessibility guidelines
// measure it, from 1 (the same) to 21 (black on white); alpha is ignored.
double contrast_ratio(const QColor& a, const QColor& b);

} // namespace tavrin
