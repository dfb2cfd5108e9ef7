#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

// One change a writing aid makes to the stretch of text it was given: the
// code units [from, to) give way to text, then anchor..position is selected
// (the same place when nothing is). Every position counts UTF-16 code units
// from the start of that stretch, after the change for anchor and position.
struct TextChange {
    int from = 0;
    int to = 0;
    QString text;
    int anchor = 0;
    int position = 0;
    // Where the change put a closing character of its own (after the
    // change), so that typing it next steps over it; -1 when it put none.
    int inserted_closer = -1;

    bool operator==(const TextChange&) const = default;
};

// Enter at cursor in a line outside fenced code. On a list item or a quote
// line, the line breaks there and the new line starts with the same quote
// depth, indentation and marker: the next number with the same delimiter for
// an ordered item, an unchecked box for a task item. On an item or a quote
// line with no text, its innermost marker goes and the list or quote ends:
// the line stays, blank (or an empty line of the outer quote), and the
// cursor goes to a new line after it. Nothing (a plain Enter) elsewhere, and
// with the cursor before the item's text.
std::optional<TextChange> enter_in_line(const QString& line, int cursor);

// Tab (outdent false) or Shift+Tab on whole lines joined by '\n', with the
// selection anchor..position in them. A list item moves by its marker's own
// width ("- " two columns, "10. " four); another line of a selection by the
// width of the item above it in the selection, or four columns. Without a
// selection only a list item moves; nothing (a plain Tab) elsewhere.
std::optional<TextChange> shift_lines(const QString& lines, int anchor, int position, bool outdent);

// The character typed in a line with anchor..position selected (both in
// the line). closer_was_inserted says whether the character after the
// cursor is a closer a writing aid put there.
//
// - ( [ { " ` ¿ ¡ « put their closer after the cursor, where the next
//   character does not begin a word; " and ` not after a letter or digit
//   (an apostrophe or a quote after a letter is typed alone, and ` after `
//   makes a fence, not a pair).
// - A closer typed right before an inserted one of its kind steps over it.
// - With a selection, those and * _ ~ wrap it, leaving it selected.
// Nothing for any other character, which is typed as usual.
std::optional<TextChange> type_in_line(const QString& line, int anchor, int position,
                                       const QString& typed, bool closer_was_inserted);

// Whether type_in_line can do anything with the character: an opener, a
// closer or a mark that wraps a selection. Cheap, for every keystroke.
bool is_pair_character(QChar c);

// Backspace with the cursor between an opener and its closer with nothing
// between: both go.
std::optional<TextChange> backspace_in_line(const QString& line, int cursor);

enum class Emphasis { bold, italic, link };

// Wraps the selection, or else the word at the cursor, in ** **, * * or
// [ ]( ) (cursor in the parentheses); with neither, puts the empty pair in
// with the cursor inside it.
TextChange emphasise_in_line(const QString& line, int anchor, int position, Emphasis kind);

// How many columns the text takes in a fixed-width font: a combining mark
// or an invisible format character none, a wide or full-width East Asian
// character (and most emoji) two, any other character one.
int display_width(QStringView text);

// Whether the line can be a row of a pipe table: it holds a '|' that is
// neither escaped nor inside a code span.
bool is_table_row(const QString& line);

struct AlignedTable {
    QStringList rows;
    int row = 0;
    int column = 0;

    bool operator==(const AlignedTable&) const = default;
};

// The table made of the rows (the header, the delimiter row, the body) with
// its cells padded so that its pipes line up, the delimiter row keeping its
// colons, each cell's text placed as its column's alignment asks; and the
// cursor, at column of row, moved to the same place of the same cell. Rows
// may stand in a quote or be indented; each keeps its own prefix. Nothing
// when the second row is no delimiter row for the header.
std::optional<AlignedTable> align_table(const QStringList& rows, int row, int column);

} // namespace tavrin
