// Find and replace in one document: the dialog, its searches and
// replacements, where it stands, and the editor's commands that open it.
#include "scripted_dialogs.h"
#include "services/document_find.h"
#include "services/window_placement.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/find_replace_dialog.h"
#include "window_helpers.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>

using namespace tavrin;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::toolbar_action;

namespace {

// Compared word for word with the notice shown, so a change to the dialog's wording has to be made
// here too.
const QString not_found = QStringLiteral("No se encontraron coincidencias.");

// The editor's selection as (start, length); (position, 0) without one.
QPair<int, int> selection(const QTextEdit& editor) {
    // selectionStart() is the lower end whichever way the selection was made, so the length is
    // never negative. Without a selection both ends equal the position.
    const QTextCursor cursor = editor.textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// The text as stored: unlike toPlainText, it keeps no-break spaces.
QString raw_text(const QTextEdit& editor) {
    // The raw text separates paragraphs with U+2029; turning that into a line feed lets the result
    // be compared with the plain strings in the tables.
    return editor.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Sets the anchor at start and drags the position to the far end, so the cursor itself stands
// after the selection. textCursor() hands out a copy, which is why the result has to be set back
// on the editor.
void select(QTextEdit& editor, int start, int length) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

QPushButton* button(QWidget& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// The notices shown, as their texts; every one titled "Tavrin" and an
// information box.
QStringList notices(const ScriptedDialogs& dialogs) {
    QStringList texts;
    for (const ScriptedDialogs::Asked& asked : dialogs.asked()) {
        // A box of the wrong kind or title adds an entry of its own besides its text, so the list
        // cannot equal the expected one and the failure output names the odd box.
        if (asked.kind != QLatin1String("information") || asked.title != QLatin1String("Tavrin")) {
            texts.append(QStringLiteral("unexpected %1 \"%2\"").arg(asked.kind, asked.title));
        }
        texts.append(asked.text);
    }
    return texts;
}

// Both are off by default, so passing {} asks for a search that ignores case and also matches
// inside words.
struct Options {
    bool case_sensitive = false;
    bool whole_words = false;
};

// An editor and its dialog, the way a sub-window pairs them.
struct Bench {
    // Has to stay the first member: members are initialised in the order they are declared, and
    // the two below take its address. As the editor's parent it also deletes the editor.
    QWidget window;
    QTextEdit* editor = new QTextEdit(&window);
    FindReplaceDialog* dialog = new FindReplaceDialog(&window, editor);

    // setPlainText also clears the undo history, so any undo step a test sees later comes from the
    // dialog's replacements and not from this setup.
    Bench(const QString& text, const QString& find, const QString& replace, Options options) {
        editor->setPlainText(text);
        dialog->find_field()->setText(find);
        dialog->replace_field()->setText(replace);
        dialog->case_box()->setChecked(options.case_sensitive);
        dialog->whole_words_box()->setChecked(options.whole_words);
    }
};

} // namespace

// Checks the search at three levels. The comparison and the window placement are called directly;
// the dialog is driven through Bench, with a bare text editor; the commands are driven through a
// real EditorSubWindow opened on a temporary file. Most tests come as a pair, where the _data
// function fills a table and its partner runs once per row. Tests that expect a message box queue
// its answer in ScriptedDialogs before the action, then compare the texts shown.
class TestFindReplace : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Each call overwrites the same nota.md, so one test can hold only one such file at a time.
    // The directory, and the file with it, goes when the test object is destroyed.
    QString file(const QByteArray& contents) {
        const QString path = dir_.filePath(QStringLiteral("nota.md"));
        tavrin::testing::write_bytes(path, contents);
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so no stored
    // setting carries over from one row to the next.
    void init() { QSettings().clear(); }

    // Each row asks whether the selected text, taken as a whole, counts as an occurrence of the
    // find text. This is the question to settle before a selection may be replaced.
    void selection_matches_find_text_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("find_text");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("expected");

        QTest::newRow("same text") << "hola"
                                   << "hola" << true << true;
        QTest::newRow("case differs, case ignored") << "ÑANDÚ"
                                                    << "ñandú" << false << true;
        QTest::newRow("case differs, case counts") << "ÑANDÚ"
                                                   << "ñandú" << true << false;
        // The capital word ends in Σ and the small one in ς. Lowercasing letter by letter would
        // give σ at the end and miss the match; case folding maps all three forms to one.
        QTest::newRow("final sigma folds") << "ΚΌΣΜΟΣ"
                                           << "κόσμος" << false << true;
        // These two letters are a case pair stored as surrogate pairs, so a comparison that folds
        // one UTF-16 unit at a time would not see them as equal.
        QTest::newRow("outside the BMP")
            << QStringLiteral("\U00010400") << QStringLiteral("\U00010428") << false << true;
        QTest::newRow("accent is no case") << "canción"
                                           << "cancion" << false << false;
        QTest::newRow("longer selection") << "holas"
                                          << "hola" << false << false;
        // QTextDocument::find reads no-break spaces in the text as plain spaces but takes the find
        // text as it is. That makes the rule one-sided: this row matches, and the next one, with
        // the two swapped, does not.
        QTest::newRow("no-break space as the search reads it")
            << QStringLiteral("a\u00a0b") << "a b" << true << true;
        QTest::newRow("a no-break space in the find text matches nothing")
            << "a b" << QStringLiteral("a\u00a0b") << true << false;
    }

    void selection_matches_find_text() {
        QFETCH(QString, selected);
        QFETCH(QString, find_text);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, expected);
        QCOMPARE(is_find_match(selected, find_text, case_sensitive), expected);

        // Whatever the comparison accepts is what the document search selects.
        QTextDocument document(QStringLiteral("x ") + selected);
        // The hit must also equal the selected text in full. For "holas" the search finds "hola"
        // at position 2, which is shorter than the selection, so the outcome is false, as it is
        // for is_find_match.
        const QTextCursor found = document.find(find_text, 0, find_flags({case_sensitive, false}));
        QCOMPARE(!found.isNull() && found.selectedText() == selected, expected);
    }

    // Pins down the parts a user sees or steps through: captions, order of widgets, tab order, the
    // default button and what closing does. Adding or moving a widget in the dialog means updating
    // the item counts and indexes here.
    void dialog_layout() {
        QWidget window;
        auto* editor = new QTextEdit(&window);
        editor->setPlainText(QStringLiteral("uno dos uno"));
        auto* dialog = new FindReplaceDialog(&window, editor);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Buscar y reemplazar"));
        QVERIFY(!dialog->isModal());
        QVERIFY(dialog->isWindow());

        auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout());
        QVERIFY(layout != nullptr);
        QCOMPARE(layout->count(), 3);
        // The rows are nested layouts, not widgets, so each is reached through its item. The cast
        // gives null for any other layout type, which is checked before use.
        auto* form = qobject_cast<QFormLayout*>(layout->itemAt(0)->layout());
        QVERIFY(form != nullptr);
        QCOMPARE(form->rowCount(), 2);
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(dialog->find_field()))->text(),
                 QStringLiteral("Buscar"));
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(dialog->replace_field()))->text(),
                 QStringLiteral("Reemplazar"));
        QLayout* checks = layout->itemAt(1)->layout();
        QCOMPARE(checks->count(), 3);
        QCOMPARE(checks->itemAt(0)->widget(), dialog->case_box());
        QCOMPARE(checks->itemAt(1)->widget(), dialog->whole_words_box());
        QVERIFY(checks->itemAt(2)->spacerItem() != nullptr);
        QCOMPARE(dialog->case_box()->text(), QStringLiteral("Distinguir mayúsculas"));
        QCOMPARE(dialog->whole_words_box()->text(), QStringLiteral("Palabras completas"));
        QLayout* buttons = layout->itemAt(2)->layout();
        QCOMPARE(buttons->count(), 5);
        // The spacer takes index 0 and pushes the buttons to the right, so label i belongs to item
        // i + 1 below.
        QVERIFY(buttons->itemAt(0)->spacerItem() != nullptr);
        const QStringList labels{"Buscar siguiente", "Reemplazar", "Reemplazar todo", "Cerrar"};
        for (int i = 0; i < labels.size(); ++i) {
            QCOMPARE(qobject_cast<QPushButton*>(buttons->itemAt(i + 1)->widget())->text(),
                     labels[i]);
        }

        // Tab order.
        QList<QWidget*> chain;
        // The focus chain is a ring that also holds widgets Tab skips, such as labels, hence the
        // filter. Eight stops are expected: two fields, two boxes and four buttons. With only
        // seven, the walk would come round to the find field again and the comparison would fail.
        for (QWidget* w = dialog->find_field(); chain.size() < 8; w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus) {
                chain.append(w);
            }
        }
        const QList<QWidget*> expected{dialog->find_field(),       dialog->replace_field(),
                                       dialog->case_box(),         dialog->whole_words_box(),
                                       button(*dialog, labels[0]), button(*dialog, labels[1]),
                                       button(*dialog, labels[2]), button(*dialog, labels[3])};
        QCOMPARE(chain, expected);

        // Enter in a field presses the default button, "Buscar siguiente".
        dialog->show();
        QVERIFY(button(*dialog, labels[0])->isDefault());
        dialog->set_find_text(QStringLiteral("uno"));
        // set_find_text also selects what it puts in the field, so that typing replaces it.
        QCOMPARE(dialog->find_field()->selectedText(), QStringLiteral("uno"));
        // The editor's cursor is still at 0, so Return selects the first "uno". The keypad's
        // Enter, pressed in the other field, then searches on from position 3 and reaches the one
        // at 8.
        QTest::keyClick(dialog->find_field(), Qt::Key_Return);
        QCOMPARE(selection(*editor), qMakePair(0, 3));
        QTest::keyClick(dialog->replace_field(), Qt::Key_Enter);
        QCOMPARE(selection(*editor), qMakePair(8, 3));

        // Closing only hides; the fields and boxes keep their values.
        dialog->replace_field()->setText(QStringLiteral("tres"));
        dialog->whole_words_box()->setChecked(true);
        // A QPointer turns null when its object is destroyed, so it can be tested even if closing
        // had deleted the dialog.
        QPointer<FindReplaceDialog> alive(dialog);
        button(*dialog, QStringLiteral("Cerrar"))->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(alive);
        dialog->show();
        QCOMPARE(dialog->find_field()->text(), QStringLiteral("uno"));
        QCOMPARE(dialog->replace_field()->text(), QStringLiteral("tres"));
        QVERIFY(dialog->whole_words_box()->isChecked());
    }

    // Positions count characters from 0, a line break being one of them. In "uno\ndos\nuno" the
    // last word therefore starts at 8, just as it would with spaces.
    void find_next_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start"); // the editor's selection before
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("find");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_words");
        QTest::addColumn<int>("found_start"); // -1: nothing found
        QTest::addColumn<int>("found_length");

        // The cursor stands inside the first "uno", past its start, so that one is passed over and
        // the match at 8 is taken.
        QTest::newRow("from the cursor")
            << "uno dos uno" << 1 << 0 << "uno" << false << false << 8 << 3;
        // The search goes on from the end of the selection, 7. Starting at its beginning, 4, would
        // find the selected word again and never advance.
        QTest::newRow("after the selection")
            << "uno uno uno" << 4 << 3 << "uno" << false << false << 8 << 3;
        QTest::newRow("wraps silently") << "uno dos" << 5 << 0 << "uno" << false << false << 0 << 3;
        // Nothing follows position 5, so the search restarts at the top and comes back to the only
        // match. That still counts as found, with no notice.
        QTest::newRow("wraps back to the selected match")
            << "x uno" << 2 << 3 << "uno" << false << false << 2 << 3;
        QTest::newRow("case ignored")
            << "el ÑANDÚ" << 0 << 0 << "ñandú" << false << false << 3 << 5;
        QTest::newRow("case counts")
            << "ÑANDÚ ñandú" << 0 << 0 << "ñandú" << true << false << 6 << 5;
        // "palabras" takes up 0 to 7 and the space 8, so the first whole word starts at 9.
        QTest::newRow("whole words skip a longer word")
            << "palabras palabra" << 0 << 0 << "palabra" << false << true << 9 << 7;
        QTest::newRow("on the next line")
            << "uno\ndos\nuno" << 1 << 0 << "uno" << false << false << 8 << 3;
        QTest::newRow("no match anywhere")
            << "uno dos" << 4 << 3 << "tres" << false << false << -1 << 0;
        QTest::newRow("case counts, no match")
            << "ÑANDÚ" << 0 << 0 << "ñandú" << true << false << -1 << 0;
        QTest::newRow("whole words, inside a word only")
            << "palabras" << 0 << 0 << "palabra" << false << true << -1 << 0;
        // The document is searched one paragraph at a time, and U+2029 stands between paragraphs,
        // so it is never part of the text compared.
        QTest::newRow("a find text across lines never matches")
            << "uno\ndos" << 0 << 0 << QStringLiteral("uno\u2029dos") << false << false << -1 << 0;
    }

    void find_next() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, find);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_words);
        QFETCH(int, found_start);
        QFETCH(int, found_length);

        Bench bench(text, find, QString(), {case_sensitive, whole_words});
        select(*bench.editor, start, length);
        ScriptedDialogs dialogs;
        // An answer is queued only for rows that should end in the notice; the list of notices
        // below must be empty for the others.
        if (found_start < 0) {
            dialogs.answer(QMessageBox::Ok);
        }
        const bool found = bench.dialog->find_next();
        QCOMPARE(found, found_start >= 0);
        // Nothing found leaves the cursor at the start, the selection gone.
        QCOMPARE(selection(*bench.editor),
                 found ? qMakePair(found_start, found_length) : qMakePair(0, 0));
        QCOMPARE(notices(dialogs), found ? QStringList{} : QStringList{not_found});
        QCOMPARE(raw_text(*bench.editor), text);
    }

    // An empty find text differs from one that is not found: there is no notice, and the selection
    // stays at (4, 3) and does not collapse to the start. The replacement "x" is set so that a
    // wrongly replaced "dos" would show in the text.
    void empty_find_text_does_nothing() {
        Bench bench(QStringLiteral("uno dos"), QString(), QStringLiteral("x"), {});
        select(*bench.editor, 4, 3);
        QVERIFY(!bench.dialog->find_next());
        bench.dialog->replace_one();
        bench.dialog->replace_all(); // no count box either
        QCOMPARE(selection(*bench.editor), qMakePair(4, 3));
        QCOMPARE(raw_text(*bench.editor), QStringLiteral("uno dos"));
        QVERIFY(!bench.editor->document()->isUndoAvailable());
    }

    // Replacing once has two steps: the selection is replaced if it matches the find text, and
    // then the next match is selected whether or not anything was replaced. The next_start values
    // are positions in the text after the replacement.
    void replace_one_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_words");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("next_start"); // the selection afterwards; -1: not found
        QTest::addColumn<int>("next_length");

        // "tres" is one letter longer than "uno", so the second match moves from 8 to 9.
        QTest::newRow("selected match, then the next")
            << "uno dos uno" << 0 << 3 << "uno"
            << "tres" << false << false << "tres dos uno" << 9 << 3;
        QTest::newRow("selection differing in case, case ignored")
            << "Hola hola" << 0 << 4 << "hola"
            << "adiós" << false << false << "adiós hola" << 6 << 4;
        QTest::newRow("selection differing in case, case counts: only moves")
            << "Hola hola" << 0 << 4 << "hola"
            << "adiós" << true << false << "Hola hola" << 5 << 4;
        QTest::newRow("no selection: only finds")
            << "uno dos uno" << 5 << 0 << "uno"
            << "tres" << false << false << "uno dos uno" << 8 << 3;
        QTest::newRow("other selection: only finds")
            << "uno dos uno" << 4 << 3 << "uno"
            << "tres" << false << false << "uno dos uno" << 8 << 3;
        // The selected "a" is only part of "ab", yet it is replaced, because the selection is
        // compared by text and case alone. The search that follows does respect whole words and
        // goes to the "a" at 3.
        QTest::newRow("whole words play no part in the comparison")
            << "ab a" << 0 << 1 << "a"
            << "x" << false << true << "xb a" << 3 << 1;
        QTest::newRow("a match found across a no-break space")
            << QStringLiteral("a\u00a0b a b") << 0 << 3 << "a b"
            << "c" << true << false << "c a b" << 2 << 3;
        // The search resumes after the inserted "aa", at 2, and finds nothing in " b". It then
        // wraps and selects the first "a" of the replacement itself.
        QTest::newRow("the replacement may hold the find text")
            << "a b" << 0 << 1 << "a"
            << "aa" << false << false << "aa b" << 0 << 1;
        QTest::newRow("the last match, then nothing left")
            << "uno" << 0 << 3 << "uno"
            << "dos" << false << false << "dos" << -1 << 0;
    }

    void replace_one() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_words);
        QFETCH(QString, expected);
        QFETCH(int, next_start);
        QFETCH(int, next_length);

        Bench bench(text, find, replace, {case_sensitive, whole_words});
        select(*bench.editor, start, length);
        ScriptedDialogs dialogs;
        if (next_start < 0) {
            dialogs.answer(QMessageBox::Ok);
        }
        // Clicking the button, and not calling replace_one(), also covers the connection between
        // the two.
        button(*bench.dialog, QStringLiteral("Reemplazar"))->click();
        QCOMPARE(raw_text(*bench.editor), expected);
        QCOMPARE(selection(*bench.editor),
                 next_start >= 0 ? qMakePair(next_start, next_length) : qMakePair(0, 0));
        QCOMPARE(notices(dialogs), next_start >= 0 ? QStringList{} : QStringList{not_found});
        // A single undo must bring the old text back. Rows that only move the selection are left
        // out, as they have nothing to undo.
        if (expected != text) {
            bench.editor->undo();
            QCOMPARE(raw_text(*bench.editor), text);
        }
    }

    // The cursor column is the end of the last replacement, counted in the new text, or 0 when
    // nothing was replaced.
    void replace_all_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_words");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cursor"); // where the editor's cursor ends

        // Text that was just inserted must not be searched again, or this would never end: three
        // matches give three replacements, six letters and a cursor at 6.
        QTest::newRow("replacement holding the find text")
            << "aaa"
            << "a"
            << "aa" << false << false << "aaaaaa" << 3 << 6;
        // The second hyphen goes from between "b" and "c", which leaves the cursor at 2 in "abc".
        QTest::newRow("empty replacement deletes") << "a-b-c"
                                                   << "-"
                                                   << "" << false << false << "abc" << 2 << 2;
        QTest::newRow("nothing matches") << "abc"
                                         << "x"
                                         << "y" << false << false << "abc" << 0 << 0;
        QTest::newRow("every line, case ignored") << "Uno\nuno\nUNO"
                                                  << "uno"
                                                  << "1" << false << false << "1\n1\n1" << 3 << 5;
        QTest::newRow("case counts") << "Uno uno"
                                     << "uno"
                                     << "1" << true << false << "Uno 1" << 1 << 5;
        QTest::newRow("whole words") << "la lata la"
                                     << "la"
                                     << "el" << false << true << "el lata el" << 2 << 10;
        // Neither side is a pattern: the dot matches only the dot, once, and the backslash and
        // digit go in as two characters, so the cursor ends at 1 + 2 = 3.
        QTest::newRow("backslashes stay literal") << "a.b"
                                                  << "."
                                                  << "\\1" << false << false << "a\\1b" << 1 << 3;
    }

    void replace_all() {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_words);
        QFETCH(QString, expected);
        QFETCH(int, count);
        QFETCH(int, cursor);

        Bench bench(text, find, replace, {case_sensitive, whole_words});
        select(*bench.editor, 1, 1); // the whole document is searched, not from here
        ScriptedDialogs dialogs;
        // Queued for every row, since the count is reported even when it is 0, unlike a plain
        // search, which reports only failure.
        dialogs.answer(QMessageBox::Ok);
        button(*bench.dialog, QStringLiteral("Reemplazar todo"))->click();
        QCOMPARE(notices(dialogs),
                 QStringList{QStringLiteral("Reemplazos realizados: %1").arg(count)});
        QCOMPARE(raw_text(*bench.editor), expected);
        QCOMPARE(selection(*bench.editor), qMakePair(cursor, 0));
        // With no match the document must stay unmodified, with no empty undo step left behind.
        QCOMPARE(bench.editor->document()->isModified(), count > 0);

        // One undo step takes every replacement back.
        QCOMPARE(bench.editor->document()->isUndoAvailable(), count > 0);
        bench.editor->undo();
        QCOMPARE(raw_text(*bench.editor), text);
        QVERIFY(!bench.editor->document()->isUndoAvailable());
    }

    // How the sub-window's three actions fill the find field, show the dialog
    // and search.
    void entry_points_data() {
        QTest::addColumn<QString>("dialog_before"); // "none", "hidden" or "shown"
        QTest::addColumn<QString>("field_before");
        QTest::addColumn<int>("start"); // the editor's selection before
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field_after");
        QTest::addColumn<bool>("shown_after");
        QTest::addColumn<int>("selection_start"); // the editor's selection afterwards
        QTest::addColumn<int>("selection_length");

        // The text is "uno dos uno dos".
        QTest::newRow("find prefills the selection") << "hidden"
                                                     << "x" << 4 << 3 << "Buscar…"
                                                     << "dos" << true << 4 << 3;
        // Opening the dialog does not search: the field keeps "x" and the cursor stays at 4.
        QTest::newRow("find without a selection keeps the field") << "hidden"
                                                                  << "x" << 4 << 0 << "Buscar…"
                                                                  << "x" << true << 4 << 0;
        QTest::newRow("first find creates the dialog") << "none"
                                                       << "" << 0 << 3 << "Buscar…"
                                                       << "uno" << true << 0 << 3;
        QTest::newRow("replace prefills the selection") << "shown"
                                                        << "x" << 4 << 3 << "Reemplazar…"
                                                        << "dos" << true << 4 << 3;
        // The dialog is created here too, but it stays hidden, and an empty field starts no search
        // and shows no notice.
        QTest::newRow("first find next with nothing to find does nothing")
            << "none"
            << "" << 2 << 0 << "Buscar siguiente"
            << "" << false << 2 << 0;
        // The hidden dialog's "x" gives way to the selected "dos", and the search continues from 7
        // to the next one at 12.
        QTest::newRow("find next while hidden takes the selection")
            << "hidden"
            << "x" << 4 << 3 << "Buscar siguiente"
            << "dos" << false << 12 << 3;
        // The selected "dos" is the last, ending at 15, so the search wraps to the one at 4.
        QTest::newRow("find next while hidden wraps silently")
            << "hidden"
            << "x" << 12 << 3 << "Buscar siguiente"
            << "dos" << false << 4 << 3;
        QTest::newRow("find next while hidden, no selection, keeps the field")
            << "hidden"
            << "uno" << 1 << 0 << "Buscar siguiente"
            << "uno" << false << 8 << 3;
        // While the dialog is visible its field wins over the selection: "dos" is selected, but
        // the search is for "uno" and stops at 8.
        QTest::newRow("find next while shown keeps the field")
            << "shown"
            << "uno" << 4 << 3 << "Buscar siguiente"
            << "uno" << true << 8 << 3;
    }

    void entry_points() {
        QFETCH(QString, dialog_before);
        QFETCH(QString, field_before);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, label);
        QFETCH(QString, field_after);
        QFETCH(bool, shown_after);
        QFETCH(int, selection_start);
        QFETCH(int, selection_length);

        EditorSubWindow window(file("uno dos uno dos"));
        if (dialog_before != QLatin1String("none")) {
            // open_find() is used here only to create the dialog. The field is set after it, and
            // the editor's selection later still, so that the opening cannot fill the field from
            // that selection.
            window.open_find();
            auto* dialog = window.findChild<FindReplaceDialog*>();
            dialog->find_field()->setText(field_before);
            dialog->setVisible(dialog_before == QLatin1String("shown"));
        }
        select(*window.editor(), start, length);

        toolbar_action(window, label)->trigger();

        const QList<FindReplaceDialog*> dialogs = window.findChildren<FindReplaceDialog*>();
        // Whether or not a dialog existed before, the action must leave exactly one, owned by the
        // sub-window.
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0]->parentWidget(), &window);
        QCOMPARE(dialogs[0]->find_field()->text(), field_after);
        QCOMPARE(dialogs[0]->isVisible(), shown_after);
        QCOMPARE(selection(*window.editor()), qMakePair(selection_start, selection_length));
        QVERIFY(!window.is_modified());
    }

    void not_found_from_the_editor() {
        EditorSubWindow window(file("uno\ndos"));
        // The selection reaches the find field with the line break as U+2029. No single paragraph
        // contains that, so even text copied from the document itself is not found, and the cursor
        // goes to the start.
        select(*window.editor(), 0, 5); // "uno", the line break and "d"
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        window.find_next();
        QCOMPARE(window.findChild<FindReplaceDialog*>()->find_field()->text(),
                 QStringLiteral("uno\u2029d"));
        QCOMPARE(notices(dialogs), QStringList{not_found});
        QCOMPARE(selection(*window.editor()), qMakePair(0, 0));
    }

    // Where a window goes to uncover what it covers: the nearest free place
    // beside the target, whole on the screen; nowhere when it covers nothing
    // or nothing fits.
    void place_aside_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 1600, 1000);
        QTest::newRow("covers nothing")
            << QRect(100, 100, 400, 200) << QRect(700, 500, 60, 18) << screen << false << QPoint();
        // The new place keeps a gap of 12 from the target. Below it that gives 150 + 18 + 12 =
        // 180, with x unchanged; above it the window would start at 150 - 12 - 200 = -62, off the
        // screen.
        QTest::newRow("target high up: just below it")
            << QRect(100, 100, 400, 200) << QRect(200, 150, 60, 18) << screen << true
            << QPoint(100, 180);
        // Below would end at 880 + 18 + 12 + 200 = 1110, past the height of 1000, so the window
        // goes above: 880 - 12 - 200 = 668.
        QTest::newRow("target low down: just above it")
            << QRect(100, 700, 400, 200) << QRect(200, 880, 60, 18) << screen << true
            << QPoint(100, 668);
        // A window as tall as the screen can only move sideways. The left would need x = 200 - 12
        // - 400 = -212, so it goes right, to 200 + 60 + 12 = 272.
        QTest::newRow("no room above or below: beside it")
            << QRect(100, 0, 400, 1000) << QRect(200, 500, 60, 18) << screen << true
            << QPoint(272, 0);
        // The frame starts out reaching x = 1700 on a screen 1600 wide, so x is also pulled back,
        // to 1600 - 400 = 1200.
        QTest::newRow("kept inside the screen's width")
            << QRect(1300, 100, 400, 200) << QRect(1350, 150, 60, 18) << screen << true
            << QPoint(1200, 180);
        QTest::newRow("a screen that does not start at 0")
            << QRect(1700, 100, 400, 200) << QRect(1800, 110, 60, 18) << QRect(1600, 0, 1280, 1024)
            << true << QPoint(1700, 140);
        QTest::newRow("nowhere fits")
            << QRect(0, 0, 1600, 1000) << QRect(700, 500, 60, 18) << screen << false << QPoint();
    }

    void place_aside() {
        QFETCH(QRect, frame);
        QFETCH(QRect, target);
        QFETCH(QRect, available);
        QFETCH(bool, moves);
        QFETCH(QPoint, place);
        // The namespace has to be written out: inside the class the plain name means this test
        // function, which hides the free one.
        const std::optional<QPoint> got = tavrin::place_aside(frame, target, available);
        QCOMPARE(got.has_value(), moves);
        if (moves) {
            QCOMPARE(*got, place);
            // Checks the two rules themselves besides the table's numbers: the moved frame is
            // clear of the target and lies wholly on the screen.
            const QRect moved(*got, frame.size());
            QVERIFY(!moved.intersects(target));
            QVERIFY(available.contains(moved));
        }
    }

    // The dialog, put over the text, moves off the match it selects, and
    // stays where it is when the match is elsewhere.
    void dialog_moves_off_the_match() {
        QString text;
        // The filler puts the match on the 61st line, so that a search from the top is meant to
        // scroll the editor to reach it.
        for (int i = 0; i < 60; ++i) {
            text += QStringLiteral("linea %1 de relleno\n").arg(i);
        }
        text += QStringLiteral("aguja\n");
        EditorSubWindow window(file(text.toUtf8()));
        window.resize(900, 700);
        window.show();
        // Frame sizes and positions are dependable only once the window system has shown the
        // window, so both windows are waited for before any geometry is read.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.open_find();
        auto* dialog = window.findChild<FindReplaceDialog*>();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->find_field()->setText(QStringLiteral("aguja"));
        const QRect available = dialog->screen()->availableGeometry();

        // Put it where the match will show once the editor has scrolled to it.
        window.editor()->moveCursor(QTextCursor::End);
        QTextCursor at(window.editor()->document());
        // The offset in the string is also the position in the document, because each line feed
        // becomes one paragraph separator.
        at.setPosition(text.indexOf(QStringLiteral("aguja")));
        window.editor()->setTextCursor(at);
        const QRect match_area = dialog->selection_rect();
        // Goes back to the top, so that find_next() has to bring the match into view by itself.
        window.editor()->moveCursor(QTextCursor::Start);
        // Subtracting half the frame's size from the centre of the match area centres the dialog
        // on it.
        QRect over(match_area.center() - QPoint(dialog->frameGeometry().width() / 2,
                                                dialog->frameGeometry().height() / 2),
                   dialog->frameGeometry().size());
        // Centring can push the frame past the screen's edge, so it is brought back before the
        // move.
        over = keep_on_screen(over, available);
        dialog->move(over.topLeft());
        // Window systems may carry out a move later than the call, so the position is polled and
        // not compared at once.
        QTRY_COMPARE(dialog->frameGeometry().topLeft(), over.topLeft());
        // Checks the starting position, because a dialog already clear of the match would pass the
        // later check without having moved.
        QVERIFY(dialog->frameGeometry().intersects(dialog->selection_rect()) ||
                dialog->frameGeometry().intersects(match_area));

        QVERIFY(dialog->find_next());
        QCOMPARE(window.editor()->textCursor().selectedText(), QStringLiteral("aguja"));
        // The rectangle is asked for again on each try, so both the dialog's move and the editor's
        // scrolling may still be under way.
        QTRY_VERIFY(!dialog->frameGeometry().intersects(dialog->selection_rect()));
        QVERIFY(available.contains(dialog->frameGeometry()));

        // A match it does not cover leaves it where it is.
        const QPoint settled = dialog->frameGeometry().topLeft();
        // The text holds "aguja" once, so this search wraps to the same match, which the dialog no
        // longer covers.
        QVERIFY(dialog->find_next());
        QCOMPARE(dialog->frameGeometry().topLeft(), settled);
    }

    // Opening for replacing and then for finding must share one dialog. The window is created with
    // new so that it can be deleted inside the test, and the QPointer then shows that the dialog
    // went with it.
    void dialog_dies_with_its_window() {
        auto* window = new EditorSubWindow(file("uno"));
        window->open_replace();
        QPointer<FindReplaceDialog> dialog = window->findChild<FindReplaceDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        window->open_find();
        QCOMPARE(window->findChildren<FindReplaceDialog*>().size(), 1);
        delete window;
        QVERIFY(dialog.isNull());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included after the class, as done below.
TAVRIN_TEST_MAIN(TestFindReplace)
#include "test_find_replace.moc"
