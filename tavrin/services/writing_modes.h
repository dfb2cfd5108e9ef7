#pragma once

#include <QColor>
#include <QString>

namespace tavrin {

// What stays bright in focus mode while the rest fades: the sentence, the
// line as the editor wraps it, or the paragraph around the cursor.
enum class FocusUnit { off, sentence, line, paragraph };

// "sentence", "line", "paragraph", or "off" for anything else.
FocusUnit focus_unit_from_name(const QString& name);
QString focus_unit_name(FocusUnit unit);

// The ways of writing the "Ver" menu offers, as stored.
struct WritingModes {
    FocusUnit focus = FocusUnit::off;
    bool typewriter = false;
    // The width, in characters, of the column of text in full screen.
    int column_width = 80;
};

inline constexpr int min_column_width = 20;
inline constexpr int max_column_width = 400;

// Read from and written to the application's settings store, as the
// settings service reads and writes the rest.
WritingModes load_writing_modes();
void save_focus_unit(FocusUnit unit);
void save_typewriter(bool enabled);
void save_column_width(int characters);

// The colour of faded text: between the text's colour and the ground's,
// nearer the ground, yet far enough from it to read on either theme.
QColor faded_text_colour(const QColor& text, const QColor& ground);

// The room left on each side of a column of `columns` characters of
// char_width pixels centred in available pixels; none when it does not fit.
int column_side_margin(int available, double char_width, int columns);

} // namespace tavrin
