#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QApplication;

namespace tavrin {

// Whether the theme's name is "dark", in any letter case: every other name,
// or none, is the light theme.
bool is_dark_theme(const QString& theme);

// The dark look's style sheet: dark menu bar, menus and tool tips.
extern const QString dark_style_sheet;

// Sets the Fusion style with either Fusion's own light palette (and no style
// sheet) or the dark palette and style sheet. Any name but "dark", in any
// letter case, gives the light look; every call sets all three again.
void apply_theme(QApplication& app, const QString& theme);

// The ground of the empty document area: dark in the dark theme, and none
// (the area's own grey) in the light one.
std::optional<QColor> document_area_background(const QString& theme);

} // namespace tavrin
