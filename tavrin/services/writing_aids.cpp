/*
 * Computes editing changes for Markdown text from strings and cursor offsets alone, and returns
 * them as values without touching an editor. For Enter and for indenting, a line is first read
 * into a LineShape, whose offsets say where the quote prefix, indentation, marker and content lie;
 * the new prefix or shift is built from those. Typing, Backspace and emphasis work on the
 * characters around the cursor or selection, with closer_of as the one table of pairs. Table
 * alignment splits rows into cells, measures them in display columns and writes them again.
 * Offsets are in UTF-16 code units throughout, unlike column widths.
 */
#include "services/writing_aids.h"

#include <algorithm>
#include <vector>

namespace tavrin {

namespace {

// How a line begins: its quote prefix, the indentation after it and, on a
// list item, the marker (with the blanks after it) and a task box.
struct LineShape {
    // The offsets run in this order along a list item. "> - [ ] leche" gives quote_end 2,
    // indent_end 2, marker_end 4 and content_start 8. On a line that is no item, content_start
    // goes back to quote_end, so its indentation counts as content.
    int quote_end = 0;
    int indent_end = 0;
    int marker_end = 0; // the marker and the blanks after it; indent_end without one
    int content_start = 0;
    bool list = false;
    bool ordered = false;
    bool task = false;
    qlonglong number = 0;
    QChar delimiter;
};

bool is_blank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

int skip_blanks(const QString& line, int at) {
    while (at < line.size() && is_blank(line[at])) {
        ++at;
    }
    return at;
}

// Moves end forward only once a ">" has been found, so spaces with no ">" after them are left to
// the indentation. "> > a" gives 4.
int quote_prefix_end(const QString& line) {
    int end = 0;
    for (;;) {
        int at = end;
        for (int spaces = 0; spaces < 3 && at < line.size() && line[at] == QLatin1Char(' ');
             ++spaces) {
            ++at;
        }
        if (at >= line.size() || line[at] != QLatin1Char('>')) {
            return end;
        }
        ++at;
        // Only one blank belongs to the quote mark; further ones are indentation, which shift_of
        // may remove.
        if (at < line.size() && is_blank(line[at])) {
            ++at;
        }
        end = at;
    }
}

// "***", "- - -", "___": a rule, whose first character is no list marker.
bool is_thematic_break(QStringView rest) {
    const QStringView text = rest.trimmed();
    if (text.isEmpty()) {
        return false;
    }
    const QChar mark = text.front();
    if (mark != QLatin1Char('-') && mark != QLatin1Char('*') && mark != QLatin1Char('_')) {
        return false;
    }
    // Counts one repeated character with blanks allowed between: "- - -" has three marks and is a
    // rule, "--" has two and is not, and "* a" fails at the letter.
    int marks = 0;
    for (const QChar c : text) {
        if (c == mark) {
            ++marks;
        } else if (!is_blank(c)) {
            return false;
        }
    }
    return marks >= 3;
}

// Where a marker that ends at `at` is followed by a blank or the line's end,
// the end of those blanks; -1 otherwise. A lone "-" at a line's end is left
// alone: under a paragraph it underlines a heading.
int after_marker(const QString& line, int at) {
    if (at < line.size() && is_blank(line[at])) {
        return skip_blanks(line, at);
    }
    return -1;
}

// Expects indent_end to be set. On failure it may leave ordered, number and a marker_end of -1
// behind, which shape_of puts right.
bool read_marker(const QString& line, LineShape& shape) {
    int at = shape.indent_end;
    if (at >= line.size()) {
        return false;
    }
    const QChar first = line[at];
    if (first == QLatin1Char('-') || first == QLatin1Char('*') || first == QLatin1Char('+')) {
        // Tested before the marker is read, since "* * *" also starts with an asterisk and a blank
        // and would pass for an item.
        if (is_thematic_break(QStringView(line).mid(shape.indent_end))) {
            return false;
        }
        shape.marker_end = after_marker(line, at + 1);
        return shape.marker_end >= 0;
    }
    int digits = 0;
    // isDigit() also accepts digits of other scripts, hence the ASCII test. After nine digits the
    // loop stops, so a tenth stands where the delimiter should be and the line is no item.
    while (at < line.size() && line[at].isDigit() && line[at].unicode() < 128 && digits < 9) {
        ++at;
        ++digits;
    }
    if (digits == 0 || at >= line.size() ||
        (line[at] != QLatin1Char('.') && line[at] != QLatin1Char(')'))) {
        return false;
    }
    shape.ordered = true;
    shape.number = line.mid(shape.indent_end, digits).toLongLong();
    shape.delimiter = line[at];
    shape.marker_end = after_marker(line, at + 1);
    return shape.marker_end >= 0;
}

LineShape shape_of(const QString& line) {
    LineShape shape;
    shape.quote_end = quote_prefix_end(line);
    shape.indent_end = skip_blanks(line, shape.quote_end);
    shape.marker_end = shape.indent_end;
    shape.list = read_marker(line, shape);
    // "1.5 kg" gets as far as its dot before it fails, with ordered set and marker_end at -1; both
    // are reset here so that callers never see a half-read marker.
    if (!shape.list) {
        shape.ordered = false;
        shape.marker_end = shape.indent_end;
        shape.content_start = shape.quote_end;
        return shape;
    }
    shape.content_start = shape.marker_end;
    const QStringView rest = QStringView(line).mid(shape.marker_end);
    // The box must be followed by a blank or the line's end, so an item that starts with a link
    // such as "[x](y)" is not taken for a task.
    if (rest.size() >= 3 && rest[0] == QLatin1Char('[') && rest[2] == QLatin1Char(']') &&
        (rest[1] == QLatin1Char(' ') || rest[1] == QLatin1Char('x') ||
         rest[1] == QLatin1Char('X')) &&
        (rest.size() == 3 || is_blank(rest[3]))) {
        shape.task = true;
        shape.content_start = skip_blanks(line, shape.marker_end + 3);
    }
    return shape;
}

// The start of the line the next item of this one takes.
QString next_item_prefix(const QString& line, const LineShape& shape) {
    // Repeats the quote prefix, indentation and marker, with an ordered number raised by one: ">
    // 9. uno" gives "> 10. ". A prefix without a final blank gets one, so ">a" gives "> ".
    QString prefix = line.left(shape.quote_end);
    if (!prefix.isEmpty() && !is_blank(prefix.back())) {
        prefix += QLatin1Char(' ');
    }
    // enter_in_line relies on this return: it passes a shape with only quote_end set to get the
    // quote prefix alone.
    if (!shape.list) {
        return prefix;
    }
    prefix += line.mid(shape.quote_end, shape.indent_end - shape.quote_end);
    if (shape.ordered) {
        // Only digits lie between indent_end and the delimiter, so the first match is the marker's
        // own. The blanks after it are copied, so "1.  a" is followed by "2.  " with both of them.
        const int digits_end = static_cast<int>(line.indexOf(shape.delimiter, shape.indent_end));
        prefix += QString::number(shape.number + 1) + shape.delimiter +
                  line.mid(digits_end + 1, shape.marker_end - digits_end - 1);
    } else {
        prefix += line.mid(shape.indent_end, shape.marker_end - shape.indent_end);
    }
    // The new task starts unticked, whatever the state of the current one.
    if (shape.task) {
        prefix += QStringLiteral("[ ] ");
    }
    return prefix;
}

// The width of an item's marker with the blanks after it, by which the item
// moves in and out.
int marker_width(const LineShape& shape) {
    return shape.marker_end - shape.indent_end;
}

// The shift used in shift_lines until a list item in the range sets another width.
constexpr int default_shift = 4;

// A default one changes nothing, which shift_lines relies on for the lines it leaves alone.
struct LineShift {
    int at = 0;       // where the indentation changes
    int removed = 0;  // code units taken away there
    int inserted = 0; // spaces put in there
};

// The change falls after the quote prefix, so a quoted line stays quoted. Moving out takes one
// tab, or as many spaces as there are up to width: with a width of 2, "    - a" loses two, and a
// line without indentation loses none.
LineShift shift_of(const QString& line, const LineShape& shape, int width, bool outdent) {
    LineShift shift;
    shift.at = shape.quote_end;
    if (!outdent) {
        shift.inserted = width;
    } else if (shape.quote_end < line.size() && line[shape.quote_end] == QLatin1Char('\t')) {
        shift.removed = 1;
    } else {
        int spaces = 0;
        while (shape.quote_end + spaces < line.size() &&
               line[shape.quote_end + spaces] == QLatin1Char(' ') && spaces < width) {
            ++spaces;
        }
        shift.removed = spaces;
    }
    return shift;
}

// A column of a line after its shift.
int shifted_column(int column, const LineShift& shift) {
    // A column at the point of change stays put, so a selection from there takes in the inserted
    // spaces. Columns inside removed indentation fall back to that point: with four units removed
    // at 0, column 2 becomes 0 and column 6 becomes 2.
    if (column <= shift.at) {
        return column;
    }
    return shift.at + std::max(0, column - shift.at - shift.removed) + shift.inserted;
}

struct Place {
    int line = 0;
    int column = 0;
};

Place place_of(const QStringList& lines, int position) {
    int line = 0;
    while (line + 1 < lines.size() && position > lines[line].size()) {
        position -= static_cast<int>(lines[line].size()) + 1;
        ++line;
    }
    return {line, position};
}

// A null QChar means that the character opens nothing. The emphasis marks are in the table so that
// they can wrap a selection; closes_on_its_own keeps them from getting a closer when typed alone.
QChar closer_of(QChar opener) {
    switch (opener.unicode()) {
    case u'(':
        return QLatin1Char(')');
    case u'[':
        return QLatin1Char(']');
    case u'{':
        return QLatin1Char('}');
    case u'"':
    case u'`':
    case u'*':
    case u'_':
    case u'~':
        return opener;
    case u'¿':
        return QChar(u'?');
    case u'¡':
        return QChar(u'!');
    case u'«':
        return QChar(u'»');
    default:
        return QChar();
    }
}

bool closes_on_its_own(QChar c) {
    return c != QLatin1Char('*') && c != QLatin1Char('_') && c != QLatin1Char('~') &&
           !closer_of(c).isNull();
}

bool is_closer(QChar c) {
    // These are the openers that closes_on_its_own accepts. A pair added to closer_of has to be
    // added here too, or typing its closer would not step over the one already inserted.
    for (const char16_t opener : {u'(', u'[', u'{', u'"', u'`', u'¿', u'¡', u'«'}) {
        if (closer_of(QChar(opener)) == c) {
            return true;
        }
    }
    return false;
}

bool is_word_character(QChar c) {
    // Combining marks count, so a letter written with a separate accent does not break its word in
    // two.
    return c.isLetterOrNumber() || c.isMark();
}

// Typed with the cursor at `at` and nothing selected, whether the opener
// gets its closer.
bool pairs_here(const QString& line, int at, QChar opener) {
    // An opener typed right before a word stands alone, since its closer would land between it and
    // the word.
    if (at < line.size() && is_word_character(line[at])) {
        return false;
    }
    if (at == 0) {
        return true;
    }
    const QChar before = line[at - 1];
    // These marks open and close with the same character, so after a word they are taken as
    // closing. After a backtick none is paired either, which lets a fence of three be typed
    // without extra ones appearing.
    if (opener == QLatin1Char('"') || opener == QLatin1Char('`')) {
        return !is_word_character(before) && before != QLatin1Char('`');
    }
    return true;
}

// --- Tables -----------------------------------------------------------------

struct CellSpan {
    int start = 0; // after the pipe before it
    int end = 0;   // at the pipe after it
};

// After cells_of there is at least one cell, even for an empty line, and cell_at depends on that.
struct RowCells {
    int prefix_end = 0;
    std::vector<CellSpan> cells;
    bool has_pipe = false;
};

// Past the code span that a run of backticks at `at` opens; past the run
// alone when no run of the same length closes it.
int skip_code_span(const QString& line, int at) {
    const auto run_end = [&line](int from) {
        while (from < line.size() && line[from] == QLatin1Char('`')) {
            ++from;
        }
        return from;
    };
    const int opened = run_end(at);
    // Only a run of the same length closes the span. In "``a`b``" the single backtick is passed
    // over and the result is 7, just after the last pair.
    for (int i = opened; i < line.size();) {
        if (line[i] != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const int closed = run_end(i);
        if (closed - i == opened - at) {
            return closed;
        }
        i = closed;
    }
    return opened;
}

// Gives, in ascending order, the pipes that separate cells: one after a backslash or inside a code
// span is text. The step of 2 may go past the end, which the loop condition allows for.
std::vector<int> cell_pipes(const QString& line, int from, int to) {
    std::vector<int> pipes;
    for (int i = from; i < to;) {
        const QChar c = line[i];
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('`')) {
            i = skip_code_span(line, i);
        } else {
            if (c == QLatin1Char('|')) {
                pipes.push_back(i);
            }
            ++i;
        }
    }
    return pipes;
}

// "| a | b |" has pipes at 0, 4 and 8; the outer two are dropped and the cells are 1 to 4 and 5 to
// 8. Outer pipes are optional, so "a | b" also gives two cells.
RowCells cells_of(const QString& line) {
    RowCells row;
    while (row.prefix_end < line.size() &&
           (is_blank(line[row.prefix_end]) || line[row.prefix_end] == QLatin1Char('>'))) {
        ++row.prefix_end;
    }
    int end = static_cast<int>(line.size());
    while (end > row.prefix_end && is_blank(line[end - 1])) {
        --end;
    }
    std::vector<int> pipes = cell_pipes(line, row.prefix_end, end);
    row.has_pipe = !pipes.empty();
    int start = row.prefix_end;
    // The leading pipe is removed from the list before the trailing one is looked for, so a lone
    // "|" is not taken for both and gives one empty cell.
    if (!pipes.empty() && pipes.front() == row.prefix_end) {
        start = row.prefix_end + 1;
        pipes.erase(pipes.begin());
    }
    if (!pipes.empty() && pipes.back() == end - 1) {
        end -= 1;
        pipes.pop_back();
    }
    for (const int pipe : pipes) {
        row.cells.push_back({start, pipe});
        start = pipe + 1;
    }
    row.cells.push_back({start, std::max(start, end)});
    return row;
}

enum class Align { none, left, right, center };

std::optional<Align> delimiter_align(QStringView cell) {
    const QStringView text = cell.trimmed();
    const bool left = text.startsWith(QLatin1Char(':'));
    const bool right = text.endsWith(QLatin1Char(':'));
    // For a lone ":" both flags are set by the same character; the size test keeps it from being
    // subtracted twice. The remainder is then empty, and at least one dash is required, so the
    // cell is refused.
    const QStringView dashes =
        text.mid(left ? 1 : 0, text.size() - (left ? 1 : 0) - (right && text.size() > 1 ? 1 : 0));
    if (dashes.isEmpty() ||
        std::any_of(dashes.begin(), dashes.end(), [](QChar c) { return c != QLatin1Char('-'); })) {
        return std::nullopt;
    }
    if (left && right) {
        return Align::center;
    }
    return left ? Align::left : right ? Align::right : Align::none;
}

// Writes into the first and last character, so width must be at least 1; min_column_width ensures
// that a centred cell also keeps a dash between its colons.
QString delimiter_cell(Align align, int width) {
    QString cell(width, QLatin1Char('-'));
    if (align == Align::left || align == Align::center) {
        cell[0] = QLatin1Char(':');
    }
    if (align == Align::right || align == Align::center) {
        cell[width - 1] = QLatin1Char(':');
    }
    return cell;
}

// The cell text without the blanks around it, and where it starts.
struct CellText {
    QString text;
    int start = 0;
};

CellText cell_text(const QString& line, const CellSpan& span) {
    int start = span.start;
    int end = span.end;
    // In a blank cell start runs up to the cell's end, so the text is empty and its start is where
    // the next pipe stands.
    while (start < end && is_blank(line[start])) {
        ++start;
    }
    while (end > start && is_blank(line[end - 1])) {
        --end;
    }
    return {line.mid(start, end - start), start};
}

// Which cell of the row a column falls in, and how far into its text.
std::pair<int, int> cell_at(const QString& line, const RowCells& row, int column) {
    int index = 0;
    // A column right at a pipe belongs to the cell before it, and one past the last pipe to the
    // last cell. The clamp moves a cursor among the padding to the nearer end of the text: in "| a
    // | b |", column 4 gives cell 0, offset 1.
    while (index + 1 < static_cast<int>(row.cells.size()) && column > row.cells[index].end) {
        ++index;
    }
    const CellText text = cell_text(line, row.cells[index]);
    return {index, std::clamp(column - text.start, 0, static_cast<int>(text.text.size()))};
}

// The smallest width at which a centred delimiter, ":-:", still has a dash.
constexpr int min_column_width = 3;

} // namespace

std::optional<TextChange> enter_in_line(const QString& line, int cursor) {
    const LineShape shape = shape_of(line);
    // There is nothing to continue on a line that is neither item nor quote, and with the cursor
    // before the content a break would split the marker or the prefix.
    if ((!shape.list && shape.quote_end == 0) || cursor < shape.content_start) {
        return std::nullopt;
    }
    const int length = static_cast<int>(line.size());
    if (QStringView(line).mid(shape.content_start).trimmed().isEmpty()) {
        // The innermost container ends: the item's marker goes, or else the
        // quote's. The line stays, blank within what holds it, so that what
        // comes next is a paragraph of its own.
        const int keep = shape.list ? shape.quote_end : 0;
        // For "> - " the change replaces 2 to 4 with a newline and "> ", and the cursor lands at
        // 5. For a bare "> " keep is 0, so the prefix goes and the text becomes a single newline.
        LineShape quote;
        quote.quote_end = shape.quote_end;
        const QString outer = shape.list ? next_item_prefix(line, quote) : QString();
        const int after = keep + 1 + static_cast<int>(outer.size());
        return TextChange{keep, length, QLatin1Char('\n') + outer, after, after};
    }
    const QString prefix = QLatin1Char('\n') + next_item_prefix(line, shape);
    // The text after the cursor becomes the new item's, without the blanks
    // that separated it.
    const int rest = skip_blanks(line, cursor);
    // With "- uno dos" and the cursor at 5, the blank is replaced by a newline and "- ", and the
    // cursor goes to 8, right before "dos". Only this line changes, so later numbered items keep
    // their numbers.
    const int after = cursor + static_cast<int>(prefix.size());
    return TextChange{cursor, rest, prefix, after, after};
}

// Shifts each line the selection touches, then maps both ends of the selection through the same
// shifts, so it covers the same text afterwards.
std::optional<TextChange> shift_lines(const QString& lines, int anchor, int position,
                                      bool outdent) {
    const QStringList split = lines.split(QLatin1Char('\n'));
    const Place anchor_place = place_of(split, anchor);
    const Place position_place = place_of(split, position);
    int first = std::min(anchor_place.line, position_place.line);
    int last = std::max(anchor_place.line, position_place.line);
    const bool selection = anchor != position;
    // A selection that ends at the start of a line leaves that line alone.
    const Place& end_place = anchor > position ? anchor_place : position_place;
    if (selection && last > first && end_place.column == 0) {
        --last;
    }
    // With no selection only a list item moves; a selection also moves paragraphs.
    if (!selection && !shape_of(split[first]).list) {
        return std::nullopt;
    }
    QStringList result = split;
    std::vector<LineShift> shifts(split.size());
    // Carried from line to line, so text below an item moves by that item's marker width: 2 after
    // "- a", 3 after "1. a". Lines before the first item move by 4.
    int width = default_shift;
    for (int i = first; i <= last; ++i) {
        const LineShape shape = shape_of(split[i]);
        if (shape.list) {
            width = marker_width(shape);
        } else if (QStringView(split[i]).mid(shape.quote_end).trimmed().isEmpty()) {
            // A blank line keeps its default shift and gains no trailing spaces.
            continue;
        }
        shifts[i] = shift_of(split[i], shape, width, outdent);
        result[i] = split[i].left(shifts[i].at) + QString(shifts[i].inserted, QLatin1Char(' ')) +
                    split[i].mid(shifts[i].at + shifts[i].removed);
    }
    // Adds up the lengths of the lines as they are after shifting, since the offset has to hold in
    // the new text.
    const auto moved = [&](const Place& place) {
        int offset = 0;
        for (int i = 0; i < place.line; ++i) {
            offset += static_cast<int>(result[i].size()) + 1;
        }
        return offset + shifted_column(place.column, shifts[place.line]);
    };
    return TextChange{0, static_cast<int>(lines.size()), result.join(QLatin1Char('\n')),
                      moved(anchor_place), moved(position_place)};
}

// Tries three things in order: wrapping a selection, stepping over an inserted closer, and
// inserting a pair. With none, typed is left to be inserted as usual.
std::optional<TextChange> type_in_line(const QString& line, int anchor, int position,
                                       const QString& typed, bool closer_was_inserted) {
    // Anything but one code unit is left alone, which includes pasted text and characters made of
    // a surrogate pair.
    if (typed.size() != 1) {
        return std::nullopt;
    }
    const QChar c = typed.front();
    const int start = std::min(anchor, position);
    const int end = std::max(anchor, position);
    if (start != end) {
        const QChar closer = closer_of(c);
        if (closer.isNull()) {
            return std::nullopt;
        }
        const QString inner = line.mid(start, end - start);
        // The inner text stays selected in the same direction: "hola" selected from 0 to 4 becomes
        // "(hola)" with the selection from 1 to 5.
        const bool forward = position >= anchor;
        return TextChange{start, end, c + inner + closer, forward ? start + 1 : end + 1,
                          forward ? end + 1 : start + 1};
    }
    // Must come before pairing: a quotation mark or backtick is its own closer and would otherwise
    // open a new pair. The change has no text and only moves the cursor.
    if (closer_was_inserted && is_closer(c) && start < line.size() && line[start] == c) {
        return TextChange{start, start, QString(), start + 1, start + 1};
    }
    if (!closes_on_its_own(c) || !pairs_here(line, start, c)) {
        return std::nullopt;
    }
    TextChange change{start, start, QString(c) + closer_of(c), start + 1, start + 1};
    // The cursor and the closer share this offset, since the cursor sits right before it: "("
    // typed at 3 puts ")" at 4.
    change.inserted_closer = start + 1;
    return change;
}

bool is_pair_character(QChar c) {
    return !closer_of(c).isNull() || is_closer(c);
}

std::optional<TextChange> backspace_in_line(const QString& line, int cursor) {
    if (cursor <= 0 || cursor >= line.size()) {
        return std::nullopt;
    }
    const QChar opener = line[cursor - 1];
    // Deletes both halves of an empty pair such as "()". Emphasis marks are excluded, as they are
    // never closed automatically, so only one of "**" is left to be deleted at a time.
    if (!closes_on_its_own(opener) || closer_of(opener) != line[cursor]) {
        return std::nullopt;
    }
    return TextChange{cursor - 1, cursor + 1, QString(), cursor - 1, cursor - 1};
}

TextChange emphasise_in_line(const QString& line, int anchor, int position, Emphasis kind) {
    int start = std::min(anchor, position);
    int end = std::max(anchor, position);
    if (start == end) {
        // Without a selection the word around the cursor is taken. If there is none, the marks go
        // in empty with the cursor between them.
        while (start > 0 && is_word_character(line[start - 1])) {
            --start;
        }
        while (end < line.size() && is_word_character(line[end])) {
            ++end;
        }
    }
    const QString inner = line.mid(start, end - start);
    if (kind == Emphasis::link) {
        // "casa" at 0 becomes "[casa]()" with the cursor at 7, between the parentheses, ready for
        // the address. Without a text the cursor goes between the brackets instead.
        const int cursor = inner.isEmpty() ? start + 1 : start + static_cast<int>(inner.size()) + 3;
        return TextChange{start, end, QLatin1Char('[') + inner + QStringLiteral("]()"), cursor,
                          cursor};
    }
    const QString marks = kind == Emphasis::bold ? QStringLiteral("**") : QStringLiteral("*");
    // The inner text ends up selected without its marks: for a bold "casa" at 0, from 2 to 6.
    const int inner_start = start + static_cast<int>(marks.size());
    return TextChange{start, end, marks + inner + marks, inner_start,
                      inner_start + static_cast<int>(inner.size())};
}

// Counts columns rather than code units: 2 for a wide character such as U+4E2D, 0 for a combining
// mark or format character, 1 for the rest.
int display_width(QStringView text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        // A surrogate pair is joined into one code point before it is classified, or its halves
        // would count separately.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Mark_SpacingCombining || category == QChar::Other_Format ||
            (code >= 0x1160 && code <= 0x11FF)) {
            continue;
        }
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
            (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
            (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
            (code >= 0xA960 && code <= 0xA97F) || (code >= 0xAC00 && code <= 0xD7A3) ||
            (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFE30 && code <= 0xFE4F) ||
            (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) ||
            (code >= 0x1F300 && code <= 0x1F64F) || (code >= 0x1F900 && code <= 0x1F9FF) ||
            (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

bool is_table_row(const QString& line) {
    // Uses the same pipe rules as cells_of, so a line whose only pipe is escaped or inside code is
    // no row.
    return !cell_pipes(line, 0, static_cast<int>(line.size())).empty();
}

// Works in three passes: it splits the rows and checks the delimiter, measures the columns, then
// writes each row again. The cursor is carried across as a cell and an offset into its text,
// because the padding around it changes.
std::optional<AlignedTable> align_table(const QStringList& rows, int row, int column) {
    if (rows.size() < 2 || row < 0 || row >= rows.size()) {
        return std::nullopt;
    }
    std::vector<RowCells> cells;
    for (const QString& line : rows) {
        cells.push_back(cells_of(line));
    }
    const RowCells& delimiter = cells[1];
    const auto header_cells = cells[0].cells.size();
    // The second row must hold a pipe and as many cells as the header; this keeps a plain "---"
    // under a heading's text from being read as a table.
    if (!delimiter.has_pipe || delimiter.cells.size() != header_cells) {
        return std::nullopt;
    }
    std::vector<Align> aligns;
    for (const CellSpan& span : delimiter.cells) {
        const auto align =
            delimiter_align(QStringView(rows[1]).mid(span.start, span.end - span.start));
        if (!align) {
            return std::nullopt;
        }
        aligns.push_back(*align);
    }
    // The text of every cell, short rows filled up to the header's width.
    std::vector<std::vector<QString>> texts(rows.size());
    std::vector<int> widths;
    for (int r = 0; r < rows.size(); ++r) {
        for (const CellSpan& span : cells[r].cells) {
            texts[r].push_back(cell_text(rows[r], span).text);
        }
        // The delimiter row does not count towards the widths, so a column that has become
        // narrower gets fewer dashes.
        if (r == 1) {
            continue;
        }
        // A row longer than the header keeps its extra cells, and the columns they add start at
        // the minimum width.
        texts[r].resize(std::max(texts[r].size(), header_cells));
        widths.resize(std::max(widths.size(), texts[r].size()), min_column_width);
        for (std::size_t c = 0; c < texts[r].size(); ++c) {
            widths[c] = std::max(widths[c], display_width(texts[r][c]));
        }
    }
    // Columns beyond the header have no delimiter cell, so they are padded like left-aligned ones.
    aligns.resize(widths.size(), Align::none);

    const auto [cursor_cell, cursor_offset] = cell_at(rows[row], cells[row], column);
    AlignedTable table;
    table.row = row;
    for (int r = 0; r < rows.size(); ++r) {
        QString line = rows[r].left(cells[r].prefix_end) + QLatin1Char('|');
        for (std::size_t c = 0; c < texts[r].size(); ++c) {
            QString text = texts[r][c];
            int before = 0;
            if (r == 1) {
                text = delimiter_cell(aligns[c], widths[c]);
            } else {
                // Never negative, as the column is at least as wide as its widest cell. A centred
                // "ab" in a column of 5 has 3 to spare: 1 goes before and 2 after.
                const int room = widths[c] - display_width(text);
                before = aligns[c] == Align::right    ? room
                         : aligns[c] == Align::center ? room / 2
                                                      : 0;
                text = QString(before, QLatin1Char(' ')) + text +
                       QString(room - before, QLatin1Char(' '));
            }
            if (r == row && static_cast<int>(c) == cursor_cell) {
                // Taken from the unpadded text and in code units, because the cursor column is an
                // offset into the string. The 1 added below is the blank after the pipe. On the
                // delimiter row the offset is held to the new number of dashes.
                const int length = static_cast<int>(texts[r][c].size());
                table.column = static_cast<int>(line.size()) + 1 + before +
                               std::min(cursor_offset, r == 1 ? widths[c] : length);
            }
            line += QLatin1Char(' ') + text + QStringLiteral(" |");
        }
        table.rows.append(line);
    }
    return table;
}

} // namespace tavrin
