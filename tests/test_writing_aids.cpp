// The editor's writing aids: lists and quotes that continue, pairs that close, tables that line up,
// their keys and their settings.
#include "document_folder.h"
#include "services/writing_aids.h"
#include "services/writing_settings.h"
#include "test_main.h"
#include "ui/document/writing_keys.h"
#include "ui/editor_subwindow.h"
#include "ui/markdown_highlighter.h"
#include "ui/markdown_text_edit.h"
#include "ui/preferences_dialog.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>

using namespace tavrin;

namespace {

// A stretch of text with a cursor, written as the text with '|' at the
// cursor and, when something is selected, '^' at the selection's anchor.
struct Marked {
    // The text without its marks; both offsets below index into it.
    QString text;
    // Equals position when nothing is selected, and is the larger of the two when the selection
    // was made backwards.
    int anchor = 0;
    int position = 0;
};

// Reads the notation into text and offsets. The cursor mark must be present, since its index is
// used unchecked. With a cursor mark other than '|', a '^' is left in the text as an ordinary
// character and the result has no selection.
Marked unmark(const QString& marked, QChar cursor_mark = QLatin1Char('|')) {
    Marked result;
    result.text = marked;
    result.position = static_cast<int>(result.text.indexOf(cursor_mark));
    result.text.remove(result.position, 1);
    const auto anchor = static_cast<int>(result.text.indexOf(QLatin1Char('^')));
    result.anchor = result.position;
    if (anchor >= 0 && cursor_mark == QLatin1Char('|')) {
        result.text.remove(anchor, 1);
        // Taking out an anchor mark that stands before the cursor moves the cursor back by one.
        // "^uno|" first gives position 4, then 3 once '^' is gone. In "|palabra^" the cursor stays
        // at 0, and the anchor 7 is already right because '|' was removed before looking for it.
        if (anchor < result.position) {
            --result.position;
        }
        result.anchor = anchor;
    }
    return result;
}

// Inverse of unmark for the '|' and '^' notation. Of two marks the one further right goes in
// first, so that the offset of the other still holds: "uno" with anchor 0 and position 3 becomes
// "uno|" and then "^uno|".
QString mark(QString text, int anchor, int position) {
    if (anchor == position) {
        return text.insert(position, QLatin1Char('|'));
    }
    if (anchor < position) {
        return text.insert(position, QLatin1Char('|')).insert(anchor, QLatin1Char('^'));
    }
    return text.insert(anchor, QLatin1Char('^')).insert(position, QLatin1Char('|'));
}

// The marked text after the change, or "" for no change at all.
QString outcome(const Marked& before, const std::optional<TextChange>& change) {
    // A change that leaves the text as it was still yields marked text, so a test can tell
    // "handled, nothing to alter" from "not handled".
    if (!change) {
        return QString();
    }
    QString text = before.text;
    // from and to are offsets in the old text, to being exclusive; anchor and position are offsets
    // in the text after the replacement.
    text.replace(change->from, change->to - change->from, change->text);
    return mark(text, change->anchor, change->position);
}

void set_marked(QTextEdit& editor, const QString& marked) {
    const Marked m = unmark(marked);
    // setPlainText also clears the undo history, so an undo in a test can take back only what came
    // after this call.
    editor.setPlainText(m.text);
    QTextCursor cursor(editor.document());
    cursor.setPosition(m.anchor);
    // The anchor is set first and KeepAnchor then moves just the position, which also allows a
    // selection that runs backwards.
    cursor.setPosition(m.position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

// Types each character as a key of its own with its text, as a keyboard
// with that character on a key (¿ and ¡ on a Spanish one) sends it.
void type_keys(QWidget& widget, const QString& text) {
    // For Latin-1 characters Qt's key codes match the upper-case character, so 'q' is sent as
    // Qt::Key_Q while the text stays "q". No Shift is reported, even for capitals.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

// A paragraph break counts as one position in the document, just as its '\n' does in toPlainText,
// so cursor offsets fit the plain text.
QString marked_of(const QTextEdit& editor) {
    const QTextCursor cursor = editor.textCursor();
    return mark(editor.toPlainText(), cursor.anchor(), cursor.position());
}

} // namespace

// Goes from the inside out. The first slots call the line and table functions on plain strings,
// the next ones send keys to a MarkdownTextEdit, and the last ones follow the two switches through
// QSettings, an open document and the preferences dialog. An expected "" in the string tables
// means that the function returned no change and the key is left to the editor.
class TestWritingAids : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enter_in_a_line_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("bullet") << "- uno|"
                                << "- uno\n- |";
        // The gap after the marker is copied, here three spaces, so the new item's text lines up
        // with the old.
        QTest::newRow("star with wide gap") << "*   uno|"
                                            << "*   uno\n*   |";
        QTest::newRow("nested plus") << "    + dos|"
                                     << "    + dos\n    + |";
        // The next number is computed and not copied, and may be a digit longer than the one
        // before.
        QTest::newRow("ordered 9 to 10") << "9. nueve|"
                                         << "9. nueve\n10. |";
        QTest::newRow("ordered with parenthesis") << "1) uno|"
                                                  << "1) uno\n2) |";
        QTest::newRow("checked task gives unchecked") << "- [x] hecho|"
                                                      << "- [x] hecho\n- [ ] |";
        QTest::newRow("quote") << "> cita|"
                               << "> cita\n> |";
        // The continued line gets "> " with a space even where the line above had none.
        QTest::newRow("quote without space") << ">cita|"
                                             << ">cita\n> |";
        QTest::newRow("nested quote keeps depth") << "> > cita|"
                                                  << "> > cita\n> > |";
        QTest::newRow("ordered list in quote") << "> 3. tres|"
                                               << "> 3. tres\n> 4. |";
        // The space right after the cursor is dropped, otherwise the new item would start as "-
        // dos".
        QTest::newRow("middle of item splits it") << "- uno| dos"
                                                  << "- uno\n- |dos";
        // Enter on an item without text clears its marker and still breaks the line, so the result
        // is an empty line with the cursor on the next one.
        QTest::newRow("empty item ends list") << "- |"
                                              << "\n|";
        QTest::newRow("empty nested ordered item") << "  12. |"
                                                   << "\n|";
        QTest::newRow("empty task item") << "- [ ] |"
                                         << "\n|";
        // Leaving nested blocks goes one level at a time: here the bullet goes and the quote
        // stays, and in the next row an empty quote line loses its ">" as well.
        QTest::newRow("empty item in quote keeps quote") << "> - |"
                                                         << "> \n> |";
        QTest::newRow("empty quote line ends quote") << "> |"
                                                     << "\n|";
        QTest::newRow("paragraph") << "texto|"
                                   << "";
        // It begins like a star item, but in Markdown three spaced stars are a thematic break, so
        // nothing is continued.
        QTest::newRow("thematic break") << "* * *|"
                                        << "";
        QTest::newRow("cursor before marker") << "|- uno"
                                              << "";
        // A list marker needs a space after it. Without one, a dash below a paragraph makes it a
        // heading, and "2024." in the last row is just a year ending a sentence.
        QTest::newRow("lone dash underlines a heading") << "-|"
                                                        << "";
        QTest::newRow("year with a dot") << "2024.|"
                                         << "";
    }

    void enter_in_a_line() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Marked line = unmark(before);
        QCOMPARE(outcome(line, enter_in_line(line.text, line.position)), after);
    }

    void tab_and_shift_tab_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("outdent");
        QTest::addColumn<QString>("after");
        // An item moves by the width of its own marker with its space: 2 for "- " and 3 for "1. "
        // in the next row.
        QTest::newRow("bullet in by two") << "- dos|" << false << "  - dos|";
        QTest::newRow("ordered in by three") << "1. d|os" << false << "   1. d|os";
        QTest::newRow("bullet out") << "  - dos|" << true << "- dos|";
        // Only one space is there to remove, although a bullet normally moves by two.
        QTest::newRow("out stops at the margin") << " - dos|" << true << "- dos|";
        // The result is a change that alters nothing, unlike the "" of a plain paragraph, so the
        // key still counts as handled.
        QTest::newRow("nothing left to take out") << "- dos|" << true << "- dos|";
        QTest::newRow("tab taken out") << "\t- a|" << true << "- a|";
        // The indent goes after the quote marker; before it, the quote itself would be shifted.
        QTest::newRow("item in quote") << "> - a|" << false << ">   - a|";
        QTest::newRow("paragraph keeps plain tab") << "tex|to" << false << "";
        // Each item moves by its own marker: "- a" by 2 and "10. b" by 4. The line "  texto"
        // belongs to the item above and moves by the same 2, and the blank line gets no trailing
        // spaces.
        QTest::newRow("selected lines follow the item above")
            << "^- a\n  texto\n\n10. b|" << false << "^  - a\n    texto\n\n    10. b|";
        QTest::newRow("selected lines out") << "  - ^a\n    - b|" << true << "- ^a\n  - b|";
        // The cursor stands at the start of "- b" with none of that line selected, so only the
        // first line moves.
        QTest::newRow("selection ending at line start") << "^- a\n|- b" << false << "^  - a\n|- b";
        QTest::newRow("selected paragraph by four") << "^uno|" << false << "^    uno|";
    }

    void tab_and_shift_tab() {
        QFETCH(QString, before);
        QFETCH(bool, outdent);
        QFETCH(QString, after);
        const Marked lines = unmark(before);
        QCOMPARE(outcome(lines, shift_lines(lines.text, lines.anchor, lines.position, outdent)),
                 after);
    }

    void typed_characters_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        // Tells whether the closing character after the cursor was put there by the pairing
        // itself. It decides between stepping over that character and typing another one: "(abc|)"
        // with ")" gives "(abc)|" when true and no change when false.
        QTest::addColumn<bool>("closer_inserted");
        QTest::addColumn<QString>("after");
        QTest::newRow("parenthesis") << "|"
                                     << "(" << false << "(|)";
        QTest::newRow("bracket before space") << "| x"
                                              << "[" << false << "[|] x";
        QTest::newRow("brace") << "a |"
                               << "{" << false << "a {|}";
        QTest::newRow("quote after space") << "dijo |"
                                           << "\"" << false << "dijo \"|\"";
        QTest::newRow("backtick") << "|"
                                  << "`" << false << "`|`";
        QTest::newRow("inverted question mark") << "|"
                                                << "¿" << false << "¿|?";
        QTest::newRow("inverted exclamation mark") << "Dijo: |"
                                                   << "¡" << false << "Dijo: ¡|!";
        QTest::newRow("guillemets") << "|"
                                    << "«" << false << "«|»";
        // Closing here would give "()palabra", with the word outside the pair, so the opener is
        // left alone.
        QTest::newRow("before a word alone") << "|palabra"
                                             << "(" << false << "";
        // After a letter a quote is taken as closing or as an apostrophe, as in "l'aigua", and
        // gets no partner.
        QTest::newRow("quote after a letter alone") << "it|"
                                                    << "\"" << false << "";
        QTest::newRow("apostrophe alone") << "l|"
                                          << "'" << false << "";
        // Pairing here would leave four backticks in place of the three that open a code fence.
        QTest::newRow("third backtick opens a fence") << "``|"
                                                      << "`" << false << "";
        QTest::newRow("closer steps over") << "(abc|)"
                                           << ")" << true << "(abc)|";
        QTest::newRow("question mark steps over") << "¿qué|?"
                                                  << "?" << true << "¿qué?|";
        QTest::newRow("quote steps over") << "\"it's|\""
                                          << "\"" << true << "\"it's\"|";
        QTest::newRow("user's own closer is typed") << "(abc|)"
                                                    << ")" << false << "";
        QTest::newRow("selection in parentheses") << "una ^palabra| más"
                                                  << "(" << false << "una (^palabra|) más";
        // Stars, underscores and tildes wrap a selection, while a star typed with nothing selected
        // stays single, since it may be starting a list item.
        QTest::newRow("selection in stars") << "^negrita|"
                                            << "*" << false << "*^negrita|*";
        QTest::newRow("selection in question") << "^qué tal|"
                                               << "¿" << false << "¿^qué tal|?";
        // Both offsets shift by one for the opening mark: position 0 becomes 1 and anchor 7
        // becomes 8, so the cursor stays at the left end.
        QTest::newRow("selection backwards keeps direction") << "|palabra^"
                                                             << "_" << false << "_|palabra^_";
        QTest::newRow("selection in tildes") << "^x|"
                                             << "~" << false << "~^x|~";
        QTest::newRow("star without selection") << "|"
                                                << "*" << false << "";
        QTest::newRow("letter") << "|"
                                << "a" << false << "";
    }

    void typed_characters() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, closer_inserted);
        QFETCH(QString, after);
        const Marked line = unmark(before);
        QCOMPARE(outcome(line, type_in_line(line.text, line.anchor, line.position, typed,
                                            closer_inserted)),
                 after);
    }

    void backspace_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Backspace removes both halves when the cursor is directly between a matching pair. Text
        // inside, a cursor outside or two characters that do not match leave it to the editor.
        QTest::newRow("empty parentheses") << "x (|)"
                                           << "x |";
        QTest::newRow("empty question") << "¿|?"
                                        << "|";
        QTest::newRow("empty guillemets") << "«|»"
                                          << "|";
        QTest::newRow("pair with text") << "(a|)"
                                        << "";
        QTest::newRow("before the pair") << "|()"
                                         << "";
        QTest::newRow("mismatched") << "(|]"
                                    << "";
    }

    void backspace() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Marked line = unmark(before);
        QCOMPARE(outcome(line, backspace_in_line(line.text, line.position)), after);
    }

    void emphasis_data() {
        QTest::addColumn<QString>("before");
        // The enum travels as an int, a type QTest can already store in a column, and is cast back
        // in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("after");
        QTest::newRow("bold selection")
            << "^dos palabras|" << int(Emphasis::bold) << "**^dos palabras|**";
        // With nothing selected, the word around the cursor is wrapped and ends up selected, so a
        // second command can act on it.
        QTest::newRow("italic word at cursor")
            << "una pal|abra" << int(Emphasis::italic) << "una *^palabra|*";
        // Accented letters belong to the word, the full stop after it does not.
        QTest::newRow("bold accented word")
            << "el can|ción." << int(Emphasis::bold) << "el **^canción|**.";
        // The selected text becomes the link's label and the cursor goes where the address is
        // typed. With nothing selected, as in the last row, the cursor starts in the empty label.
        QTest::newRow("link selection") << "ver ^aquí|" << int(Emphasis::link) << "ver [aquí](|)";
        QTest::newRow("bold nothing") << "a | b" << int(Emphasis::bold) << "a **|** b";
        QTest::newRow("link nothing") << "|" << int(Emphasis::link) << "[|]()";
    }

    void emphasis() {
        QFETCH(QString, before);
        QFETCH(int, kind);
        QFETCH(QString, after);
        const Marked line = unmark(before);
        QCOMPARE(outcome(line, emphasise_in_line(line.text, line.anchor, line.position,
                                                 static_cast<Emphasis>(kind))),
                 after);
    }

    void display_width_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("ascii") << "abc" << 3;
        QTest::newRow("precomposed accent") << "canción" << 7;
        // Eight characters are stored, but the accent is drawn over the "o" and takes no column of
        // its own, which leaves 7.
        QTest::newRow("combining accent") << QStringLiteral("cancio\u0301n") << 7;
        QTest::newRow("east asian wide") << "漢字" << 4;
        QTest::newRow("full-width latin") << "ＡＢ" << 4;
        // One character stored as two UTF-16 units. It counts 2 because it is drawn wide, so
        // counting units is right here just by coincidence; "漢字" has two units and counts 4.
        QTest::newRow("emoji outside the basic plane") << "😀" << 2;
        QTest::newRow("invisible joiner") << QStringLiteral("a\u200Db") << 2;
    }

    void display_width() {
        QFETCH(QString, text);
        QFETCH(int, width);
        // The slot has the same name as the function and hides it, so the namespace has to be
        // written out.
        QCOMPARE(tavrin::display_width(text), width);
    }

    // '‸' marks the cursor here: '|' is the tables' own.
    void table_alignment_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Columns are at least three wide, which leaves room for a "---" delimiter: "a" and "b"
        // would be padded to three even without "uno" and "dos" below.
        QTest::newRow("plain") << "|a|b|\n|-|-|\n|uno‸|dos|"
                               << "| a   | b   |\n| --- | --- |\n| uno‸ | dos |";
        // Colons keep their side and count in the width: "centro" is 6 wide and gives ":----:".
        // The centred "2" has 5 spare columns, split as 2 before and 3 after.
        QTest::newRow("alignment colons")
            << "| izq | centro | der |\n|:-|:-:|-:|\n| 1 | 2 | 3‸ |"
            << "| izq | centro | der |\n| :-- | :----: | --: |\n| 1   |   2    |   3‸ |";
        // Padding goes by display width: "漢字" is two characters but four columns, so its delimiter
        // has four dashes and "b" gets three spaces of filling.
        QTest::newRow("accents and wide characters")
            << "| ñandú | 漢字 |\n|---|---|\n| ‸a | b |"
            << "| ñandú | 漢字 |\n| ----- | ---- |\n| ‸a     | b    |";
        QTest::newRow("combining mark counts once")
            << QStringLiteral("| cafe\u0301 |\n|---|\n| x‸ |")
            << QStringLiteral("| cafe\u0301 |\n| ---- |\n| x‸    |");
        // Neither the escaped pipe nor the one inside backticks splits a cell. The backslash
        // counts in the width, which makes "a \\| b" 6 columns wide in the source text.
        QTest::newRow("escaped pipe and code span stay in their cell")
            << "| a \\| b | `x|y` |\n|---|---|\n| 1 | 2‸ |"
            << "| a \\| b | `x|y` |\n| ------ | ----- |\n| 1      | 2‸     |";
        QTest::newRow("short row filled") << "| a | b |\n|---|---|\n| 1‸ |"
                                          << "| a   | b   |\n| --- | --- |\n| 1‸   |     |";
        QTest::newRow("cursor inside header text") << "| nom‸bre | x |\n|--|--|"
                                                   << "| nom‸bre | x   |\n| ------ | --- |";
        // A cursor in the blank before a cell's text has no fixed place once the padding is
        // rewritten, so it moves to the start of that text.
        QTest::newRow("cursor between pipe and text") << "|a|‸ b |\n|-|-|"
                                                      << "| a   | ‸b   |\n| --- | --- |";
        QTest::newRow("in a quote") << "> | a | b |\n> |---|---|\n> | 1 | 2‸ |"
                                    << "> | a   | b   |\n> | --- | --- |\n> | 1   | 2‸   |";
        QTest::newRow("no delimiter row") << "| a | b |\n| c‸ | d |"
                                          << "";
        // The delimiter row has one cell and the header two, so the lines do not form a table and
        // nothing is aligned.
        QTest::newRow("delimiter of another width") << "| a | b |\n|---|\n| c‸ | d |"
                                                    << "";
    }

    void table_alignment() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Marked table = unmark(before, QChar(u'‸'));
        const QStringList rows = table.text.split(QLatin1Char('\n'));
        int row = 0;
        int column = table.position;
        // Turns the offset in the whole text into a row and a column, taking off each row's length
        // and its line break. In the first case the offset 16 passes two rows of 5 characters: 16
        // - 6 - 6 leaves column 4 of row 2. Comparing with > keeps a cursor at the very end of a
        // row on that row.
        while (column > rows[row].size()) {
            column -= static_cast<int>(rows[row].size()) + 1;
            ++row;
        }
        const std::optional<AlignedTable> aligned = align_table(rows, row, column);
        if (after.isEmpty()) {
            QVERIFY(!aligned);
            return;
        }
        QVERIFY(aligned);
        QStringList shown = aligned->rows;
        // The returned column is an index into the row's string and not a display column, so it
        // can be used for the insert even after wide characters.
        shown[aligned->row].insert(aligned->column, QChar(u'‸'));
        QCOMPARE(shown.join(QLatin1Char('\n')), after);
    }

    // --- In the editor --------------------------------------------------------

    void list_typed_with_enter_and_tab() {
        MarkdownTextEdit editor;
        type_keys(editor, QStringLiteral("- uno"));
        QTest::keyClick(&editor, Qt::Key_Return);
        type_keys(editor, QStringLiteral("dos"));
        // Tab with the cursor at the end of "- dos" moves the whole item in, and the next Enter
        // continues at that depth.
        QTest::keyClick(&editor, Qt::Key_Tab);
        QTest::keyClick(&editor, Qt::Key_Return);
        type_keys(editor, QStringLiteral("tres"));
        QTest::keyClick(&editor, Qt::Key_Return);
        // Shift+Tab on the still empty nested item brings it back to the outer level before its
        // text is typed.
        QTest::keyClick(&editor, Qt::Key_Backtab);
        type_keys(editor, QStringLiteral("cuatro"));
        QTest::keyClick(&editor, Qt::Key_Return);
        // The Enter before this one opened a new item; this one finds it empty and ends the list,
        // leaving a blank line above the cursor.
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(marked_of(editor), QStringLiteral("- uno\n  - dos\n  - tres\n- cuatro\n\n|"));
    }

    void each_aid_undoes_in_one_step_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("continued item") << "- uno|" << int(Qt::Key_Return) << 0 << ""
                                        << "- uno\n- |";
        QTest::newRow("ended list") << "- a\n- |" << int(Qt::Key_Return) << 0 << ""
                                    << "- a\n\n|";
        QTest::newRow("moved item") << "- a\n- b|" << int(Qt::Key_Tab) << 0 << ""
                                    << "- a\n  - b|";
        QTest::newRow("closed pair") << "x |" << int(Qt::Key_ParenLeft) << 0 << "("
                                     << "x (|)";
        QTest::newRow("wrapped selection") << "^uno|" << int(Qt::Key_Asterisk) << 0 << "*"
                                           << "*^uno|*";
        QTest::newRow("deleted pair") << "«|»" << int(Qt::Key_Backspace) << 0 << ""
                                      << "|";
        QTest::newRow("bold") << "pa|so" << int(Qt::Key_B) << int(Qt::ControlModifier) << ""
                              << "**^paso|**";
        QTest::newRow("italic") << "^paso|" << int(Qt::Key_I) << int(Qt::ControlModifier) << ""
                                << "*^paso|*";
        QTest::newRow("link") << "^aquí|" << int(Qt::Key_K)
                              << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
                              << "[aquí](|)";
    }

    void each_aid_undoes_in_one_step() {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, after);
        MarkdownTextEdit editor;
        set_marked(editor, before);
        const QString original = editor.toPlainText();
        // The event is built by hand so that the row controls key, modifiers and text
        // independently; sendEvent delivers it before returning.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&editor, &press);
        QCOMPARE(marked_of(editor), after);
        // A single undo has to bring back the whole text. An aid that deleted and inserted as two
        // separate edits would stop halfway here. The cursor's place after the undo is not
        // compared.
        editor.undo();
        QCOMPARE(editor.toPlainText(), original);
    }

    void spanish_question_and_exclamation_typed() {
        MarkdownTextEdit editor;
        type_keys(editor, QStringLiteral("¿Qué tal?"));
        QCOMPARE(marked_of(editor), QStringLiteral("¿Qué tal?|"));
        type_keys(editor, QStringLiteral(" ¡Hola"));
        QCOMPARE(marked_of(editor), QStringLiteral("¿Qué tal? ¡Hola|!"));
        // The "!" steps over the one that "¡" added, the quote after the space opens a pair, the
        // apostrophe after "l" stays single and the last quote steps over its partner.
        type_keys(editor, QStringLiteral("! \"l'aigua\""));
        QCOMPARE(marked_of(editor), QStringLiteral("¿Qué tal? ¡Hola! \"l'aigua\"|"));
    }

    void input_method_text_pairs() {
        MarkdownTextEdit editor;
        set_marked(editor, QStringLiteral("Dijo |"));
        // Text composed by an input method arrives as a commit and not as a key press, so pairing
        // has to work on this path too.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("«"));
        QApplication::sendEvent(&editor, &commit);
        QCOMPARE(marked_of(editor), QStringLiteral("Dijo «|»"));
    }

    void nothing_inside_fenced_code() {
        MarkdownTextEdit editor;
        new MarkdownHighlighter(editor.document());
        set_marked(editor, QStringLiteral("```\n- uno|\n```"));
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClick(&editor, Qt::Key_Tab);
        // Inside the fence Enter repeats no bullet, and Tab puts in a tab character where it would
        // otherwise indent an item.
        QCOMPARE(marked_of(editor), QStringLiteral("```\n- uno\n\t|\n```"));
    }

    void switched_off_aids_leave_keys_alone() {
        MarkdownTextEdit editor;
        // The first switch is for continued lists and the second for closed pairs, the same order
        // as in the stored options below.
        editor.writing_keys().set_options({false, false});
        type_keys(editor, QStringLiteral("- ¿(a"));
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(marked_of(editor), QStringLiteral("- ¿(a\n|"));
    }

    void table_aligned_in_the_editor() {
        MarkdownTextEdit editor;
        // The first line has a pipe and touches the table, which checks that the table begins at
        // the row directly above the delimiter row and not at the first line with a pipe.
        const QString original = QStringLiteral("Uno | dos.\n| a | b |\n|-|-|\n| x | yz |\n\nFin");
        editor.setPlainText(original);
        QTextCursor cursor(editor.document());
        cursor.setPosition(static_cast<int>(original.indexOf(QLatin1Char('z'))));
        editor.setTextCursor(cursor);
        QVERIFY(align_table_at_cursor(editor));
        const QString aligned =
            QStringLiteral("Uno | dos.\n| a   | b   |\n| --- | --- |\n| x   | yz  |\n\nFin");
        QCOMPARE(editor.toPlainText(), aligned);
        // The padding added before the cursor changes its offset, so it is compared by the letter
        // it stands at.
        QCOMPARE(editor.textCursor().position(), aligned.indexOf(QLatin1Char('z')));
        editor.undo();
        QCOMPARE(editor.toPlainText(), original);

        // Neither the paragraph with a pipe above the table nor the text
        // below it is in the table.
        for (const int outside : {0, editor.document()->characterCount() - 1}) {
            cursor.setPosition(outside);
            editor.setTextCursor(cursor);
            QVERIFY(!align_table_at_cursor(editor));
            QCOMPARE(editor.toPlainText(), original);
        }
    }

    // The editor's own commands must not take a key the text editor already
    // acts on, nor the window's table alignment.
    void command_keys_are_free() {
        const QList<QKeySequence> ours = {WritingKeys::bold_key(), WritingKeys::italic_key(),
                                          WritingKeys::link_key(),
                                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)};
        // Walks the standard keys by their enum values, from the first after UnknownKey to Cancel,
        // the last one.
        for (int standard = QKeySequence::HelpContents; standard <= QKeySequence::Cancel;
             ++standard) {
            // Bold and italic are expected to share their standard keys, since they mean the same
            // command.
            if (standard == QKeySequence::Bold || standard == QKeySequence::Italic) {
                continue;
            }
            // The bindings depend on the platform, so a run checks the ones of the system it runs
            // on.
            for (const QKeySequence& taken :
                 QKeySequence::keyBindings(QKeySequence::StandardKey(standard))) {
                QVERIFY2(!ours.contains(taken), qPrintable(taken.toString()));
            }
        }
    }

    // --- Settings -------------------------------------------------------------

    void settings_read_back_data() {
        // A QVariant column can hold nothing, a number or text, which are the forms that a stored
        // value may take.
        QTest::addColumn<QVariant>("continue_lists");
        QTest::addColumn<QVariant>("close_pairs");
        QTest::addColumn<bool>("lists_on");
        QTest::addColumn<bool>("pairs_on");
        QTest::newRow("never stored") << QVariant() << QVariant() << true << true;
        QTest::newRow("stored off") << QVariant(0) << QVariant(1) << false << true;
        // Text that cannot be read as a switch falls back to the default, which is on, while the
        // text "0" is understood as off.
        QTest::newRow("hand-edited nonsense")
            << QVariant("quizá") << QVariant("0") << true << false;
    }

    void settings_read_back() {
        QFETCH(QVariant, continue_lists);
        QFETCH(QVariant, close_pairs);
        QFETCH(bool, lists_on);
        QFETCH(bool, pairs_on);
        QSettings store;
        store.clear();
        // An invalid first value leaves both keys unwritten. A row with a valid one must therefore
        // give the second value as well.
        if (continue_lists.isValid()) {
            store.setValue(QStringLiteral("editor/continue_lists"), continue_lists);
            store.setValue(QStringLiteral("editor/close_pairs"), close_pairs);
        }
        QCOMPARE(load_writing_aids(store), (WritingAidsOptions{lists_on, pairs_on}));
    }

    // A document follows the stored switches when it opens and when the
    // preferences change.
    void documents_follow_the_switches() {
        const testing::DocumentFolder folder;
        folder.reset();
        QSettings store;
        // The switches have to be stored before the window is built, because this part checks what
        // a document picks up on opening.
        save_writing_aids(store, {true, false});
        EditorSubWindow document(folder.file(QStringLiteral("nota.md"), ""));
        QTextEdit& editor = *document.editor();
        type_keys(editor, QStringLiteral("("));
        QCOMPARE(marked_of(editor), QStringLiteral("(|"));

        save_writing_aids(store, {true, true});
        document.apply_preferences();
        type_keys(editor, QStringLiteral("("));
        // The first "(" was typed with pairing off and stays single; the second, typed after
        // apply_preferences, gets its partner.
        QCOMPARE(marked_of(editor), QStringLiteral("((|)"));
    }

    void preferences_store_the_aids() {
        QSettings store;
        store.clear();
        PreferencesDialog dialog;
        // The store has just been cleared, so the boxes show the defaults, both on.
        QVERIFY(dialog.continue_lists()->isChecked());
        QVERIFY(dialog.close_pairs()->isChecked());
        dialog.close_pairs()->setChecked(false);
        dialog.btn_save()->click();
        // Read through a new QSettings object, so the check covers what the save button stored and
        // not the state of the dialog.
        QCOMPARE(load_writing_aids(QSettings()), (WritingAidsOptions{true, false}));
        PreferencesDialog again;
        // A second dialog has to start from the stored values; one that began with the defaults
        // would show this box checked.
        QVERIFY(!again.close_pairs()->isChecked());
    }
};

TAVRIN_TEST_MAIN(TestWritingAids)
#include "test_writing_aids.moc"
