/*
 * Moves the writing modes in and out of the settings store, and works out the colour of faded text
 * and the margin beside a centred column. Loading starts from the defaults, so a missing or
 * malformed value leaves its mode at the default. The column width is clamped on both reading and
 * writing, which also covers a value edited by hand in the store.
 */
#include "services/writing_modes.h"

#include "services/syntax_colours.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

const QString key_focus_mode = QStringLiteral("editor/focus_mode");
const QString key_typewriter = QStringLiteral("editor/typewriter");
const QString key_column_width = QStringLiteral("editor/column_width");

// Blends each channel on a straight line: 100 and 200 at a share of 0.25 give 125. Alpha is
// dropped and the result is opaque.
QColor mix(const QColor& from, const QColor& to, double share_of_to) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto blend = [share_of_to](int x, int y) {
        return int(std::lround(x + (y - x) * share_of_to));
    };
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

} // namespace

FocusUnit focus_unit_from_name(const QString& name) {
    const QString lowered = name.trimmed().toLower();
    if (lowered == QLatin1String("sentence")) {
        return FocusUnit::sentence;
    }
    if (lowered == QLatin1String("line")) {
        return FocusUnit::line;
    }
    if (lowered == QLatin1String("paragraph")) {
        return FocusUnit::paragraph;
    }
    return FocusUnit::off;
}

QString focus_unit_name(FocusUnit unit) {
    switch (unit) {
    case FocusUnit::sentence:
        return QStringLiteral("sentence");
    case FocusUnit::line:
        return QStringLiteral("line");
    case FocusUnit::paragraph:
        return QStringLiteral("paragraph");
    case FocusUnit::off:
        break;
    }
    return QStringLiteral("off");
}

WritingModes load_writing_modes() {
    const QSettings store;
    WritingModes modes;
    modes.focus = focus_unit_from_name(store.value(key_focus_mode).toString());
    bool ok = false;
    const int typewriter = store.value(key_typewriter).toInt(&ok);
    modes.typewriter = ok && typewriter != 0;
    const int width = store.value(key_column_width).toInt(&ok);
    if (ok) {
        // A missing key fails the conversion and leaves 80; a stored 10 becomes 20.
        modes.column_width = std::clamp(width, min_column_width, max_column_width);
    }
    return modes;
}

void save_focus_unit(FocusUnit unit) {
    QSettings().setValue(key_focus_mode, focus_unit_name(unit));
}

void save_typewriter(bool enabled) {
    QSettings().setValue(key_typewriter, enabled ? 1 : 0);
}

void save_column_width(int characters) {
    QSettings().setValue(key_column_width,
                         std::clamp(characters, min_column_width, max_column_width));
}

QColor faded_text_colour(const QColor& text, const QColor& ground) {
    // Halfway keeps faded text at about 3:1 against the ground on both the
    // light and the dark theme: quiet beside the bright unit, still legible.
    QColor faded = mix(text, ground, 0.5);
    // A text colour that is already weak would vanish when halved.
    for (double share = 0.45; contrast_ratio(faded, ground) < 2.5 && share > 0.0; share -= 0.05) {
        // Mixes afresh from the original colours, so each pass gives back 5% of the text colour
        // instead of compounding. If the text itself contrasts too little with the ground, the
        // loop ends close to the plain text colour.
        faded = mix(text, ground, share);
    }
    return faded;
}

int column_side_margin(int available, double char_width, int columns) {
    // Rounded up so that a fractional width still fits: 81 columns of 7.25 pixels need 588, which
    // leaves 206 on each side of 1000.
    const int column = int(std::ceil(char_width * columns));
    return std::max(0, (available - column) / 2);
}

} // namespace tavrin
