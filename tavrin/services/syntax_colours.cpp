/*
 * Picks text and background colours for Markdown styles from a table of light and dark pairs, and
 * measures how well two colours contrast. A style without an entry passes through as a null name
 * and ends as an absent colour. The contrast functions stand apart from the lookup, which does not
 * check its result against them.
 */
#include "services/syntax_colours.h"

#include "services/theme.h"

#include <cmath>
#include <utility>

namespace tavrin {

namespace {

struct Pair {
    const char* light;
    const char* dark;
};

// Foregrounds. The dark ones read on the dark editor (#1e1e1e); the light
// ones keep each hue at a lightness that reads on white.
Pair foreground_of(MarkdownStyle style) {
    switch (style) {
    case MarkdownStyle::heading1:
    case MarkdownStyle::heading2:
    case MarkdownStyle::heading3:
    case MarkdownStyle::heading4:
        return {"#2b73b0", "#569cd6"};
    case MarkdownStyle::heading5:
    case MarkdownStyle::heading6:
        return {"#0275b3", "#9cdcfe"};
    case MarkdownStyle::inline_code:
    case MarkdownStyle::code_fence:
        return {"#9b5538", "#ce9178"};
    case MarkdownStyle::link:
        return {"#267c6a", "#4ec9b0"};
    case MarkdownStyle::quote:
        return {"#567844", "#b5cea8"};
    case MarkdownStyle::list_marker:
        return {"#0292de", "#9cdcfe"};
    // Bold and italic set no colour, so both names stay null whichever theme is asked for.
    case MarkdownStyle::bold:
    case MarkdownStyle::italic:
        break;
    }
    return {nullptr, nullptr};
}

std::optional<QColor> colour(const char* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    return QColor(QLatin1String(name));
}

double luminance(const QColor& colour) {
    // Undoes the sRGB transfer curve, since the weights below apply to linear light; they add up
    // to 1, so white gives 1.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

} // namespace

SyntaxColour syntax_colour(MarkdownStyle style, const QString& theme) {
    const bool dark = is_dark_theme(theme);
    const Pair text = foreground_of(style);
    // Stays empty for code fences too, though they share their foreground with inline code.
    std::optional<QColor> background;
    if (style == MarkdownStyle::inline_code) {
        // A code span stands out by its own ground, light or dark with the
        // editor's.
        background = colour(dark ? "#323232" : "#f0f0f0");
    }
    return {colour(dark ? text.dark : text.light), background};
}

double required_contrast(MarkdownStyle style) {
    return style == MarkdownStyle::list_marker ? 3.0 : 4.5;
}

double contrast_ratio(const QColor& a, const QColor& b) {
    double lighter = luminance(a);
    double darker = luminance(b);
    // Ordering the two makes the arguments interchangeable and the ratio at least 1: black and
    // white give 1.05 / 0.05 = 21 either way round.
    if (lighter < darker) {
        std::swap(lighter, darker);
    }
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace tavrin
