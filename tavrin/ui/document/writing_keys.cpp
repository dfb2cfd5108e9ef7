/*
 * Turns key presses and committed input into Markdown edits: paired characters, continued lists,
 * shifted lines, emphasis marks and aligned pipe tables. A key's handler takes plain text around
 * the cursor, passes it with offsets counted from its start to a text function, and gets back a
 * change to make. A handler that gets no change returns false and leaves the text alone; otherwise
 * apply adds the text's document position to the offsets, edits and sets the cursor. Closers put
 * in on the way are remembered as cursors, which typed looks up later. Table alignment stands
 * apart and replaces the whole table itself.
 */
#include "ui/document/writing_keys.h"

#include "ui/markdown_highlighter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace tavrin {

namespace {

// The block's text and the cursor's anchor and position in it; nothing when
// the selection leaves the block.
struct InLine {
    QTextBlock block;
    int anchor = 0;
    int position = 0;
};

std::optional<InLine> cursor_in_line(const QTextCursor& cursor) {
    const QTextBlock block = cursor.block();
    const int base = block.position();
    // The position is in its own block by definition, so only the anchor is tested. A block's
    // length counts its separator: for "abc" at 10 the length is 4, so anchors 10 to 13 pass and
    // 14, the next line's start, does not.
    if (cursor.anchor() < base || cursor.anchor() >= base + block.length()) {
        return std::nullopt;
    }
    return InLine{block, cursor.anchor() - base, cursor.position() - base};
}

// The modifiers are part of the comparison, so Ctrl+Shift+B is not Ctrl+B.
bool is_key(const QKeyEvent& event, const QKeySequence& key) {
    return QKeySequence(event.keyCombination()) == key;
}

// The whole lines the cursor's selection touches, from the first one's start.
struct Lines {
    QTextBlock first;
    QString text;
};

Lines selected_lines(const QTextCursor& cursor) {
    QTextDocument& document = *cursor.document();
    const QTextBlock first = document.findBlock(cursor.selectionStart());
    const QTextBlock last = document.findBlock(cursor.selectionEnd());
    QTextCursor range(first);
    // The length counts the block's separator; one less ends the range at the last line's text,
    // without its line break.
    range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    // The selection's paragraph separators (U+2029) stand for line feeds.
    return {first, range.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))};
}

} // namespace

WritingKeys::WritingKeys(QTextEdit& editor)
    : editor_(editor) {}

QKeySequence WritingKeys::bold_key() {
    return QKeySequence(Qt::CTRL | Qt::Key_B);
}

QKeySequence WritingKeys::italic_key() {
    return QKeySequence(Qt::CTRL | Qt::Key_I);
}

// Ctrl+K deletes to the end of the line in Qt's text editors on X11.
QKeySequence WritingKeys::link_key() {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
}

// True means the key has been dealt with here; false means the text is unchanged and the key is
// still to be handled. The shortcuts come before the test for Ctrl further down, which would turn
// them away.
bool WritingKeys::key_press(QKeyEvent& event) {
    if (editor_.isReadOnly()) {
        return false;
    }
    // Keypad keys carry a modifier of their own; without it the keypad's Enter counts as a plain
    // one.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (is_key(event, bold_key()) || is_key(event, italic_key()) || is_key(event, link_key())) {
        emphasise(is_key(event, bold_key())     ? Emphasis::bold
                  : is_key(event, italic_key()) ? Emphasis::italic
                                                : Emphasis::link);
        return true;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        return options_.continue_lists && enter();
    }
    // Shift+Tab arrives as Backtab with Shift still set, so Backtab is taken whatever its
    // modifiers.
    if ((key == Qt::Key_Tab && modifiers == Qt::NoModifier) || key == Qt::Key_Backtab) {
        return options_.continue_lists && shift(key == Qt::Key_Backtab);
    }
    if (key == Qt::Key_Backspace && modifiers == Qt::NoModifier) {
        return options_.close_pairs && backspace();
    }
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0) {
        return false;
    }
    return options_.close_pairs && typed(event.text());
}

bool WritingKeys::input_method(QInputMethodEvent& event) {
    // Only a plain commit is treated as typing: a composition still under way, or a commit that
    // replaces text around the cursor, is left to the editor.
    if (editor_.isReadOnly() || !options_.close_pairs || !event.preeditString().isEmpty() ||
        event.replacementLength() != 0) {
        return false;
    }
    return typed(event.commitString());
}

bool WritingKeys::typed(const QString& text) {
    // Most keys are letters: they leave without a look at the line.
    if (text.size() != 1 || !is_pair_character(text.front())) {
        return false;
    }
    const QTextCursor cursor = editor_.textCursor();
    const std::optional<InLine> line = cursor_in_line(cursor);
    if (!line) {
        return false;
    }
    // The anchor and position count from the line's start, but the closer is looked up by its
    // position in the document.
    const std::optional<TextChange> change =
        type_in_line(line->block.text(), line->anchor, line->position, text,
                     closer_inserted_at(cursor.position()));
    if (!change) {
        return false;
    }
    if (change->from == change->to && change->text.isEmpty()) {
        // Stepped over: typing that character again types it.
        forget_closer_at(cursor.position());
    }
    apply(line->block.position(), *change);
    return true;
}

bool WritingKeys::enter() {
    const QTextCursor cursor = editor_.textCursor();
    if (cursor.hasSelection() || inside_fenced_code(cursor.block())) {
        return false;
    }
    const QTextBlock block = cursor.block();
    const std::optional<TextChange> change =
        enter_in_line(block.text(), cursor.position() - block.position());
    if (!change) {
        return false;
    }
    apply(block.position(), *change);
    return true;
}

bool WritingKeys::shift(bool outdent) {
    const QTextCursor cursor = editor_.textCursor();
    if (inside_fenced_code(editor_.document()->findBlock(cursor.selectionStart()))) {
        return false;
    }
    // The anchor may lie after the position; both are passed on as offsets from the first line, so
    // the selection's direction is not lost.
    const Lines lines = selected_lines(cursor);
    const int base = lines.first.position();
    const std::optional<TextChange> change =
        shift_lines(lines.text, cursor.anchor() - base, cursor.position() - base, outdent);
    if (!change) {
        return false;
    }
    apply(base, *change);
    return true;
}

bool WritingKeys::backspace() {
    const QTextCursor cursor = editor_.textCursor();
    if (cursor.hasSelection()) {
        return false;
    }
    // The two characters around the cursor decide; a long line is not copied
    // for every Backspace.
    const QTextDocument& document = *editor_.document();
    const int position = cursor.position();
    // At either edge of the line one of the two neighbours is not a character of this line.
    if (cursor.atBlockStart() || cursor.atBlockEnd()) {
        return false;
    }
    const QString around =
        QString(document.characterAt(position - 1)) + document.characterAt(position);
    // The cursor stands at offset 1 of the two characters, so offset 0 is position - 1 in the
    // document. With the cursor at 25, a change from 0 to 2 covers 24 to 26.
    const std::optional<TextChange> change = backspace_in_line(around, 1);
    if (!change) {
        return false;
    }
    apply(position - 1, *change);
    return true;
}

void WritingKeys::emphasise(Emphasis kind) {
    QTextCursor cursor = editor_.textCursor();
    if (!cursor_in_line(cursor)) {
        // Over several lines the marks go around the selection's first line.
        cursor.setPosition(cursor.selectionStart());
        // The step before dropped the selection; this one selects from its start to that line's
        // end, so both offsets below fall in one block.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    const QTextBlock block = cursor.block();
    const int base = block.position();
    apply(base,
          emphasise_in_line(block.text(), cursor.anchor() - base, cursor.position() - base, kind));
}

// The from and to offsets count in the text before the edit; the closer, anchor and position are
// set after it and count in the new text.
void WritingKeys::apply(int base, const TextChange& change) {
    QTextCursor edit(editor_.document());
    edit.setPosition(base + change.from);
    edit.setPosition(base + change.to, QTextCursor::KeepAnchor);
    // When the text would stay the same, only the cursor moves and no undo step is made.
    if (edit.selectedText() != change.text) {
        edit.beginEditBlock();
        edit.insertText(change.text);
        edit.endEditBlock();
    }
    if (change.inserted_closer >= 0) {
        // A text cursor moves with edits before or at its place, so the closer stays tracked. With
        // one at 6, a letter typed at 6 moves it to 7, right where the editor's cursor then
        // stands.
        QTextCursor closer(editor_.document());
        closer.setPosition(base + change.inserted_closer);
        closers_.push_back(closer);
    }
    QTextCursor selection(editor_.document());
    selection.setPosition(base + change.anchor);
    selection.setPosition(base + change.position, QTextCursor::KeepAnchor);
    editor_.setTextCursor(selection);
    editor_.ensureCursorVisible();
}

// The closers kept are those still in the cursor's line and still where they
// were put; the rest are forgotten.
bool WritingKeys::closer_inserted_at(int position) {
    const QTextBlock block = editor_.document()->findBlock(position);
    std::erase_if(closers_, [&block](const QTextCursor& closer) {
        // A closer at the end of its block has no character after it, so the one it marked is
        // gone.
        return closer.block() != block || closer.atBlockEnd();
    });
    return std::any_of(closers_.begin(), closers_.end(), [position](const QTextCursor& closer) {
        return closer.position() == position;
    });
}

void WritingKeys::forget_closer_at(int position) {
    std::erase_if(closers_,
                  [position](const QTextCursor& closer) { return closer.position() == position; });
}

namespace {

// The rows of the pipe table the cursor is in, from its header on, and the
// cursor's row among them.
struct TableAtCursor {
    QTextBlock header;
    QTextBlock last;
    QStringList rows;
    int row = 0;
};

std::optional<TableAtCursor> table_at(const QTextCursor& cursor) {
    const QTextBlock here = cursor.block();
    if (inside_fenced_code(here) || !is_table_row(here.text())) {
        return std::nullopt;
    }
    // The run of lines with pipes around the cursor...
    QTextBlock first = here;
    while (first.previous().isValid() && is_table_row(first.previous().text())) {
        first = first.previous();
    }
    TableAtCursor table{first, here, {}, 0};
    while (table.last.next().isValid() && is_table_row(table.last.next().text())) {
        table.last = table.last.next();
    }
    // ...of which the table starts at the row above the first delimiter row:
    // a paragraph line with a pipe above it belongs to no table.
    for (QTextBlock block = first; block != here; block = block.next()) {
        // Each line is tried with the next as a two-row table. For a prose line with a pipe, a
        // header, a delimiter row and the cursor's row, the first pair fails, the second fits, and
        // the rows start at the header with the cursor in row 2. If no pair fits, the header ends
        // up at the cursor's own line.
        if (align_table({block.text(), block.next().text()}, 0, 0)) {
            break;
        }
        table.header = block.next();
    }
    for (QTextBlock block = table.header;; block = block.next()) {
        if (block == here) {
            // Taken before the row is appended, so the count so far is this row's index.
            table.row = static_cast<int>(table.rows.size());
        }
        table.rows.append(block.text());
        if (block == table.last) {
            return table;
        }
    }
}

} // namespace

bool align_table_at_cursor(QTextEdit& editor) {
    const QTextCursor cursor = editor.textCursor();
    const std::optional<TableAtCursor> found = table_at(cursor);
    if (!found) {
        return false;
    }
    const std::optional<AlignedTable> table =
        align_table(found->rows, found->row, cursor.position() - cursor.block().position());
    if (!table) {
        return false;
    }
    const int base = found->header.position();
    // Worked out from the new rows, whose lengths may differ from the old. Each row above adds its
    // length and one for its line break: with base 100, row 2, column 3 and rows of 9 characters,
    // the cursor goes to 103 + 10 + 10 = 123.
    int position = base + table->column;
    for (int i = 0; i < table->row; ++i) {
        position += static_cast<int>(table->rows[i].size()) + 1;
    }
    QTextCursor edit(editor.document());
    edit.setPosition(base);
    edit.setPosition(found->last.position() + found->last.length() - 1, QTextCursor::KeepAnchor);
    // One edit block makes the replaced table a single undo step.
    edit.beginEditBlock();
    edit.insertText(table->rows.join(QLatin1Char('\n')));
    edit.endEditBlock();
    edit.setPosition(position);
    editor.setTextCursor(edit);
    return true;
}

} // namespace tavrin
