// The ways of writing: focus mode's faded text around the cursor's unit,
// typewriter scrolling, full screen without distractions and their entries
// in the "Ver" menu.
#include "document_folder.h"
#include "editor_helpers.h"
#include "services/writing_modes.h"
#include "test_main.h"
#include "ui/distraction_free.h"
#include "ui/document/focus_mode.h"
#include "ui/document/typewriter_scroll.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "ui/preferences_dialog.h"
#include "ui/workspace/workspace_tree.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::menu_titled;

namespace {

// Drives real Qt text editors and whole main windows through the writing modes and checks what a
// user would see: which text stays lit, where the cursor's line sits, and what is visible. The
// helpers turn editor state into comparable values: lit text, faded stretches as spans, the cursor
// line's distance from the middle, and a snapshot of the window's layout. The early tests attach a
// mode object straight to a bare editor. The later ones go through stored settings, menu actions
// and dialogs, so they also check that choices reach the editors. Settings are shared by the
// tests, so they are cleared before each run, and a test that needs stored values writes them
// before it builds the window, editor or dialog.
const QString two_paragraphs = QStringLiteral("# Viaje\n"
                                              "\n"
                                              "Llegamos tarde. ¿Vienes? Sí, con el Sr. Gómez.\n"
                                              "Luego cenamos.\n"
                                              "\n"
                                              "- pan\n"
                                              "- vino. Del bueno.");

// Returns "(off)" when nothing is lit, so a mode that is off cannot be mistaken for a lit but
// blank unit. Selected text marks block ends with a paragraph separator, which becomes a newline
// here so that expectations can be written plainly. Trimming means that white space at a span's
// edges goes unnoticed; the span's exact bounds have to be compared separately.
QString lit_text(const QTextEdit& editor, const FocusMode& focus) {
    const std::optional<TextSpan> lit = focus.lit_span();
    if (!lit) {
        return QStringLiteral("(off)");
    }
    QTextCursor cursor(editor.document());
    cursor.setPosition(lit->start);
    cursor.setPosition(lit->end, QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).trimmed();
}

// The editor's faded stretches, each as [start, end).
QList<TextSpan> faded_spans(const QTextEdit& editor) {
    QList<TextSpan> spans;
    // Takes in every extra selection, whoever set it. The result is the fade alone only when
    // nothing else has marked the editor.
    for (const QTextEdit::ExtraSelection& selection : editor.extraSelections()) {
        spans.append({selection.cursor.selectionStart(), selection.cursor.selectionEnd()});
    }
    return spans;
}

// Negative above the middle, positive below, in viewport pixels. Halves are rounded to whole
// pixels, so callers allow a difference of 2 rather than expecting exactly 0.
int cursor_off_middle(const QTextEdit& editor) {
    return editor.cursorRect().center().y() - editor.viewport()->height() / 2;
}

// Line i lands in block number i, counted from 0, and no newline follows the last one. With a
// count of 200 the last block is number 199, which the typewriter rows rely on.
QString numbered_lines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("Línea %1 de la prueba.").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

// What full screen must leave as it found it.
struct Layout {
    QByteArray state;
    QRect geometry;
    bool maximised = false;
    bool menu_bar = false;
    bool status_bar = false;
    bool toolbar = false;
    bool dock = false;
    int dock_width = 0;
    QMdiArea::ViewMode view_mode = QMdiArea::TabbedView;
    QRect sub_window;
    bool split = false;
    bool outline = false;
    bool document_toolbar = false;
    int tab = 0;

    // The defaulted comparison covers every member, so a new field joins the final check by
    // itself. It must also be filled in layout_of: left at its default, it would be equal on both
    // sides and prove nothing.
    friend bool operator==(const Layout&, const Layout&) = default;
};

// The values are listed in the order of the struct's members, since the aggregate is filled by
// position. The window must be shown first, because isVisible() is false for each child of a
// hidden window. While the window is maximised its geometry is recorded as an empty rectangle, and
// the flag beside it carries the information instead.
Layout layout_of(MainWindow& window, EditorSubWindow& editor) {
    auto* sub = qobject_cast<QMdiSubWindow*>(editor.parentWidget());
    return {window.saveState(),
            window.isMaximized() ? QRect() : window.geometry(),
            window.isMaximized(),
            window.menuBar()->isVisible(),
            window.statusBar()->isVisible(),
            window.findChild<QToolBar*>(QStringLiteral("toolbar_main"))->isVisible(),
            window.dock()->isVisible(),
            window.dock()->width(),
            window.mdi_area()->viewMode(),
            sub != nullptr ? sub->geometry() : QRect(),
            editor.split_mode(),
            editor.outline()->isVisible(),
            editor.findChild<QToolBar*>()->isVisible(),
            editor.tabs()->currentIndex()};
}

} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data supplies rows.
class TestWritingModes : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

private Q_SLOTS:
    // Runs before every test and every data row, so neither files nor a mode stored by one run can
    // change how the next one starts.
    void init() {
        dir_.reset();
        QSettings().clear();
    }

    void fades_all_but_the_unit_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("lit");
        // A row puts the cursor at the first occurrence of "at" plus the offset. "Gómez" starts at
        // position 49 of the sample, so an offset of 2 puts the cursor at 51, inside the word. The
        // unit travels as a plain int and is cast back in the test.
        const auto row = [](const char* name, FocusUnit unit, const char* at, int offset,
                            const char* lit) {
            QTest::newRow(name) << int(unit) << QString::fromUtf8(at) << offset
                                << QString::fromUtf8(lit);
        };
        row("sentence: first", FocusUnit::sentence, "Llegamos", 0, "Llegamos tarde.");
        row("sentence: question alone", FocusUnit::sentence, "¿Vienes", 3, "¿Vienes?");
        row("sentence: after an abbreviation", FocusUnit::sentence, "Gómez", 2,
            "Sí, con el Sr. Gómez.");
        row("sentence: on the next line", FocusUnit::sentence, "Luego", 0, "Luego cenamos.");
        row("sentence: heading", FocusUnit::sentence, "Viaje", 1, "# Viaje");
        // The cursor stands exactly on the boundary, just before "Del". A position between two
        // sentences on one line belongs to the one that follows.
        row("sentence: list item", FocusUnit::sentence, "Del", 0, "Del bueno.");
        row("paragraph: prose over two lines", FocusUnit::paragraph, "tarde", 0,
            "Llegamos tarde. ¿Vienes? Sí, con el Sr. Gómez.\nLuego cenamos.");
        row("paragraph: one list item", FocusUnit::paragraph, "pan", 0, "- pan");
        row("line: the cursor's line", FocusUnit::line, "cenamos", 0, "Luego cenamos.");
        row("line: the heading", FocusUnit::line, "Viaje", 0, "# Viaje");
    }

    void fades_all_but_the_unit() {
        QFETCH(int, unit);
        QFETCH(QString, at);
        QFETCH(int, offset);
        QFETCH(QString, lit);
        QTextEdit editor;
        // Wide enough for the sample's lines to stay unwrapped, so that the line rows light a
        // whole line of the source.
        editor.resize(900, 400);
        editor.setPlainText(two_paragraphs);
        editor.show();
        // Declared after the editor and so destroyed before it, while the editor it was given
        // still exists.
        FocusMode focus(&editor);
        focus.set_unit(FocusUnit(unit));
        QTextCursor cursor = editor.textCursor();
        // String indexes serve as document positions because each newline becomes one block
        // separator, which also takes one position.
        cursor.setPosition(two_paragraphs.indexOf(at) + offset);
        editor.setTextCursor(cursor);
        // A mode that is off fails here and leaves the test, so the optional holds a span when it
        // is dereferenced below.
        QCOMPARE(lit_text(editor, focus), lit);
        // What fades is exactly what is not lit, and the text itself is not
        // touched: no edit, no undo step.
        const TextSpan span = *focus.lit_span();
        // One stretch on each side of the lit span, and none where a side is empty. The heading
        // starts at 0, so only the text after it fades. The sample has 96 characters and
        // characterCount() gives 97, as it counts the final separator, so "Del bueno.", which ends
        // at 96, leaves only the text before it.
        QList<TextSpan> expected;
        if (span.start > 0) {
            expected.append({0, span.start});
        }
        if (span.end < editor.document()->characterCount() - 1) {
            expected.append({span.end, editor.document()->characterCount() - 1});
        }
        QCOMPARE(faded_spans(editor), expected);
        QVERIFY(!editor.document()->isModified());
        QVERIFY(!editor.document()->isUndoAvailable());
    }

    // The lit unit follows the cursor as it moves and as the user types,
    // and the fade goes entirely when the mode is turned off.
    void follows_moves_and_typing() {
        QTextEdit editor;
        editor.setPlainText(two_paragraphs);
        editor.show();
        FocusMode focus(&editor);
        focus.set_unit(FocusUnit::sentence);
        editor.moveCursor(QTextCursor::Start);
        QCOMPARE(lit_text(editor, focus), QStringLiteral("# Viaje"));
        // The first step lands on the blank line under the heading, the second on the prose.
        editor.moveCursor(QTextCursor::Down);
        editor.moveCursor(QTextCursor::Down);
        QCOMPARE(lit_text(editor, focus), QStringLiteral("Llegamos tarde."));
        // At the end of the block the cursor touches no following sentence on that line, so the
        // one just finished stays lit.
        editor.moveCursor(QTextCursor::EndOfBlock);
        QCOMPARE(lit_text(editor, focus), QStringLiteral("Sí, con el Sr. Gómez."));
        // Without a mark at its end, a sentence goes on over the line break.
        editor.textCursor().insertText(QStringLiteral(" Nadie"));
        QCOMPARE(lit_text(editor, focus), QStringLiteral("Nadie\nLuego cenamos."));
        // A sentence begun at the end of the text lights as it is typed.
        editor.moveCursor(QTextCursor::End);
        QCOMPARE(lit_text(editor, focus), QStringLiteral("Del bueno."));
        editor.textCursor().insertText(QStringLiteral(" Nadie"));
        QCOMPARE(lit_text(editor, focus), QStringLiteral("Nadie"));
        editor.textCursor().insertText(QStringLiteral(" lo vio"));
        QCOMPARE(lit_text(editor, focus), QStringLiteral("Nadie lo vio"));
        // The cursor does not move here: changing the unit has to light the new one by itself.
        focus.set_unit(FocusUnit::paragraph);
        QCOMPARE(lit_text(editor, focus), QStringLiteral("- vino. Del bueno. Nadie lo vio"));
        focus.set_unit(FocusUnit::off);
        QVERIFY(editor.extraSelections().isEmpty());
        QVERIFY(!focus.lit_span());
    }

    // The wrapped line, not the whole paragraph, lights in line mode, and it
    // follows the wrapping when the editor narrows.
    void line_is_the_wrapped_line() {
        QTextEdit editor;
        editor.resize(300, 400);
        const QString paragraph = QStringLiteral("palabra ").repeated(60).trimmed();
        editor.setPlainText(paragraph);
        editor.show();
        FocusMode focus(&editor);
        focus.set_unit(FocusUnit::line);
        editor.moveCursor(QTextCursor::Start);
        const QString first = lit_text(editor, focus);
        QVERIFY(paragraph.startsWith(first));
        // The text is 479 characters long, so the lit part must stay under 159. A fade that lit
        // the whole paragraph would pass the prefix check above but fail here.
        QVERIFY(first.size() < paragraph.size() / 3);
        editor.moveCursor(QTextCursor::Down);
        const TextSpan second = *focus.lit_span();
        // The first line's text was trimmed, so the space at the wrap is missing from its size. If
        // five words fit, the size is 39 and the second line starts at 40, hence the extra 1.
        QVERIFY(second.start > 0 && second.start <= first.size() + 1);
        editor.resize(200, 400);
        // Only the width has changed, not the cursor. The check is retried while events run, so
        // the new wrapping may reach the lit span a little later.
        QTRY_VERIFY(focus.lit_span()->end - focus.lit_span()->start < second.end - second.start);
    }

    // Others' extra selections stay under the fade.
    void keeps_other_extra_selections() {
        QTextEdit editor;
        editor.setPlainText(two_paragraphs);
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(editor.document());
        mark.cursor.setPosition(2);
        mark.cursor.setPosition(5, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        // Set before the focus mode exists, so the mode meets a selection that it did not make.
        editor.setExtraSelections({mark});
        FocusMode focus(&editor);
        focus.set_unit(FocusUnit::paragraph);
        editor.moveCursor(QTextCursor::End);
        focus.set_unit(FocusUnit::off);
        const QList<TextSpan> left = faded_spans(editor);
        // With the fade gone, only the mark over [2, 5) may remain. The outer parentheses keep the
        // macro from splitting the braced list at its commas.
        QCOMPARE(left, (QList<TextSpan>{{2, 5}}));
    }

    void typewriter_keeps_the_cursor_line_in_the_middle_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("centred");
        const int none = Qt::NoModifier;
        QTest::newRow("line 100, down") << 100 << int(Qt::Key_Down) << none << true;
        QTest::newRow("line 100, page down") << 100 << int(Qt::Key_PageDown) << none << true;
        QTest::newRow("line 100, up") << 100 << int(Qt::Key_Up) << none << true;
        QTest::newRow("line 100, end of text")
            << 100 << int(Qt::Key_End) << int(Qt::ControlModifier) << true;
        // Near the end of the text, the cursor's line can reach the middle only if the view
        // scrolls past the last line. This row and the next fail if the scroll range still stops
        // at the text's end.
        QTest::newRow("last line, new line") << 199 << int(Qt::Key_Return) << none << true;
        QTest::newRow("line 197, typing") << 197 << int(Qt::Key_A) << none << true;
        QTest::newRow("line 150, start of text")
            << 150 << int(Qt::Key_Home) << int(Qt::ControlModifier) << false;
        // Above the middle of the first page the text cannot come lower.
        QTest::newRow("line 1, up") << 1 << int(Qt::Key_Up) << none << false;
    }

    void typewriter_keeps_the_cursor_line_in_the_middle() {
        QFETCH(int, line);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, centred);
        QTextEdit editor;
        editor.resize(500, 400);
        editor.setPlainText(numbered_lines(200));
        editor.show();
        TypewriterScroll typewriter(&editor);
        typewriter.set_enabled(true);
        QTextCursor cursor(editor.document()->findBlockByNumber(line));
        editor.setTextCursor(cursor);
        QVERIFY(std::abs(cursor_off_middle(editor)) <= 2 || line < 10);
        // A real key event goes through the editor's own handling, so typing and new lines are
        // covered as well as movement.
        QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (centred) {
            QVERIFY2(std::abs(cursor_off_middle(editor)) <= 2,
                     qPrintable(QString::number(cursor_off_middle(editor))));
        } else {
            QCOMPARE(editor.verticalScrollBar()->value(), 0);
            QVERIFY(cursor_off_middle(editor) < 0);
        }
    }

    // Off again, the scroll range ends at the text's end as before, and the
    // last line sits at the bottom of the editor.
    void typewriter_off_gives_back_the_range() {
        QTextEdit editor;
        editor.resize(500, 400);
        editor.setPlainText(numbered_lines(200));
        editor.show();
        // The editor lays a text out in steps, estimating its height
        // meanwhile.
        editor.document()->documentLayout()->blockBoundingRect(editor.document()->lastBlock());
        QCoreApplication::processEvents();
        // Read only after the last block has been laid out and pending events have run. A maximum
        // taken from an estimated height would not match the one compared after the mode is turned
        // off.
        const int plain_maximum = editor.verticalScrollBar()->maximum();
        TypewriterScroll typewriter(&editor);
        typewriter.set_enabled(true);
        editor.moveCursor(QTextCursor::End);
        QVERIFY(editor.verticalScrollBar()->maximum() > plain_maximum);
        typewriter.set_enabled(false);
        QCOMPARE(editor.verticalScrollBar()->maximum(), plain_maximum);
        // In the middle of the viewport the line would fail this: for a height of 396 pixels its
        // bottom must lie below 297.
        QVERIFY(editor.cursorRect().bottom() > editor.viewport()->height() * 3 / 4);
    }

    void full_screen_puts_back_the_layout_data() {
        QTest::addColumn<bool>("tabbed");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("split");
        QTest::newRow("tabs, normal, split view") << true << false << true;
        QTest::newRow("tabs, maximised") << true << true << false;
        QTest::newRow("sub-windows, normal") << false << false << false;
        QTest::newRow("sub-windows, maximised, split view") << false << true << true;
    }

    void full_screen_puts_back_the_layout() {
        QFETCH(bool, tabbed);
        QFETCH(bool, maximised);
        QFETCH(bool, split);
        // Narrow enough to leave margins on both sides of the text, which the checks on the column
        // need. The bounds on its width in characters are set around this 40.
        QSettings().setValue(QStringLiteral("editor/column_width"), 40);
        const QString path = dir_.file(QStringLiteral("viaje.md"), two_paragraphs.toUtf8());
        auto window = testing::make_window();
        window->resize(1000, 700);
        window->show();
        window->toggle_mdi_tabs(tabbed);
        window->open_file(path);
        EditorSubWindow* editor = window->editor_for(window->open_editors().front().first);
        QVERIFY(editor != nullptr);
        if (!tabbed) {
            // Gives the free sub-window a place and size of its own, so that the snapshot holds a
            // particular rectangle to be put back.
            window->mdi_area()->activeSubWindow()->setGeometry(10, 10, 600, 400);
        }
        editor->toggle_split_view(split);
        window->dock()->resize(230, window->dock()->height());
        if (maximised) {
            window->showMaximized();
        }
        // Lets the layout settle before the snapshot; otherwise sizes still changing would show up
        // later as differences that full screen did not cause.
        QCoreApplication::processEvents();
        const Layout before = layout_of(*window, *editor);
        // Kept apart from the snapshot because the column is made with these margins. Subtracting
        // them later leaves only what full screen added.
        const QMargins editor_margins = editor->editor()->contentsMargins();

        QAction* full_screen = window->findChild<QAction*>(QStringLiteral("action_full_screen"));
        QCOMPARE(full_screen->shortcut(), QKeySequence(Qt::Key_F11));
        full_screen->trigger();
        QVERIFY(window->isFullScreen());
        QVERIFY(!window->menuBar()->isVisible());
        QVERIFY(!window->statusBar()->isVisible());
        QVERIFY(!window->dock()->isVisible());
        QVERIFY(!window->findChild<QToolBar*>(QStringLiteral("toolbar_main"))->isVisible());
        QVERIFY(!editor->outline()->isVisible());
        QVERIFY(!editor->findChild<QToolBar*>()->isVisible());
        // Holds for the rows that start in split view as well, so those rows also prove that the
        // split comes back afterwards.
        QVERIFY(!editor->split_mode());
        QVERIFY(!editor->preview()->isVisible());
        QVERIFY(editor->editor()->isVisible());
        // Once laid out, nothing above or beside the editor: no title bar,
        // no tabs.
        const auto on_window = [&] {
            return QRect(editor->editor()->mapTo(window.get(), QPoint(0, 0)),
                         editor->editor()->size());
        };
        QTRY_VERIFY(on_window().top() <= 3);
        // A rectangle's right edge is its last pixel. In a window 1000 pixels wide that is 999, so
        // width - 4, or 996, allows the same 3 pixels as on the left.
        QVERIFY(on_window().left() <= 3 && on_window().right() >= window->width() - 4);
        // The text stands in a centred column about 40 characters wide.
        const QMargins margins = editor->editor()->contentsMargins() - editor_margins;
        QVERIFY(margins.left() > 0);
        QCOMPARE(margins.left(), margins.right());
        const double chars = editor->editor()->viewport()->width() /
                             QFontMetricsF(editor->editor()->font()).averageCharWidth();
        QVERIFY2(chars > 38 && chars < 50, qPrintable(QString::number(chars)));

        // Leaves through a different action from the one that entered, so the check below that the
        // F11 action is no longer ticked shows that the two stay in step.
        window->findChild<QAction*>(QStringLiteral("action_leave_full_screen"))->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!window->isFullScreen());
        QVERIFY(!full_screen->isChecked());
        QCOMPARE(editor->editor()->contentsMargins(), editor_margins);
        const Layout after = layout_of(*window, *editor);
        // Compared one by one first so that a failure names the value that differs. The whole
        // comparison at the end also covers the fields not listed here, such as the bars and the
        // current tab.
        QCOMPARE(after.maximised, before.maximised);
        QCOMPARE(after.geometry, before.geometry);
        QCOMPARE(after.dock, before.dock);
        QCOMPARE(after.dock_width, before.dock_width);
        QCOMPARE(after.view_mode, before.view_mode);
        QCOMPARE(after.sub_window, before.sub_window);
        QCOMPARE(after.split, before.split);
        QCOMPARE(after.outline, before.outline);
        QCOMPARE(after.state, before.state);
        QVERIFY(after == before);
    }

    // A large file's text arrives in a document made off the window's
    // thread: the fade and the middle line follow it there.
    void modes_follow_a_document_loaded_in_the_background() {
        // Stored before the editor is built. No main window takes part in this test, so the editor
        // has to pick up both modes from the settings itself.
        save_focus_unit(FocusUnit::sentence);
        save_typewriter(true);
        const QString path =
            dir_.file(QStringLiteral("grande.md"), testing::large_markdown("Última línea. Fin."));
        EditorSubWindow editor(path);
        editor.resize(700, 500);
        editor.show();
        // Makes sure that the file really takes the background route; if it were loaded at once,
        // the rest would not test what it is meant to.
        QVERIFY(editor.is_loading());
        QTRY_VERIFY(!editor.is_loading());
        QTextEdit* text = editor.editor();
        text->moveCursor(QTextCursor::End);
        QVERIFY(text->document()->lastBlock().text().endsWith(QStringLiteral("Fin.")));
        const QList<TextSpan> faded = faded_spans(*text);
        // The cursor is at the very end, in the sentence "Fin.", so nothing follows the lit text
        // and a single stretch runs from 0 up to it. In "Última línea. Fin." that sentence begins
        // 14 characters into the line.
        QCOMPARE(faded.size(), 1);
        QCOMPARE(faded.front().start, 0);
        const QTextBlock last = text->document()->lastBlock();
        QCOMPARE(faded.front().end,
                 last.position() + int(last.text().indexOf(QStringLiteral("Fin."))));
        QVERIFY(std::abs(cursor_off_middle(*text)) <= 2);
    }

    void preferences_set_the_column_width() {
        // The stored 72 and the new 100 differ, so the test shows both that the dialog reads the
        // setting and that saving replaces it.
        save_column_width(72);
        PreferencesDialog dialog;
        QCOMPARE(dialog.column_width()->value(), 72);
        dialog.column_width()->setValue(100);
        dialog.btn_save()->click();
        QCOMPARE(load_writing_modes().column_width, 100);
    }

    // The menu's choices are stored and every open document follows them
    // at once; quitting from full screen stores the layout as it was.
    void menu_choices_reach_open_documents() {
        const QString path = dir_.file(QStringLiteral("viaje.md"), two_paragraphs.toUtf8());
        auto window = testing::make_window();
        window->show();
        window->open_file(path);
        EditorSubWindow* editor = window->editor_for(window->open_editors().front().first);
        QMenu* view = menu_titled(*window, QStringLiteral("Ver"));
        QVERIFY(view != nullptr);
        QMenu* focus_menu = view->findChild<QMenu*>(QStringLiteral("menu_focus_mode"));
        QVERIFY(focus_menu != nullptr);
        QCOMPARE(focus_menu->title(), QStringLiteral("Modo concentración"));
        QCOMPARE(testing::texts(focus_menu->actions()),
                 (QStringList{QStringLiteral("Desactivado"), QStringLiteral("Frase"),
                              QStringLiteral("Línea"), QStringLiteral("Párrafo")}));
        // The settings were cleared before the test, so this is the choice made when nothing is
        // stored.
        QVERIFY(focus_menu->actions().at(0)->isChecked());
        // Index 3 is "Párrafo" and index 0 "Desactivado", in the order just compared; the triggers
        // depend on that order.
        focus_menu->actions().at(3)->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("editor/focus_mode")).toString(),
                 QStringLiteral("paragraph"));
        // From the last list item there is always earlier text to fade, so an empty list of
        // selections would mean that the mode did not arrive.
        editor->editor()->moveCursor(QTextCursor::End);
        QVERIFY(!editor->editor()->extraSelections().isEmpty());

        QAction* typewriter =
            testing::action_labelled(view, QStringLiteral("Desplazamiento de máquina de escribir"));
        QVERIFY(typewriter != nullptr);
        typewriter->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("editor/typewriter")).toInt(), 1);

        // A document opened later starts with the stored modes.
        const QString other = dir_.file(QStringLiteral("otro.md"), two_paragraphs.toUtf8());
        window->open_file(other);
        EditorSubWindow* second = window->editor_for(window->open_editors().back().first);
        second->editor()->moveCursor(QTextCursor::End);
        QVERIFY(!second->editor()->extraSelections().isEmpty());
        // One trigger must clear both editors, not just the document opened last.
        focus_menu->actions().at(0)->trigger();
        QVERIFY(second->editor()->extraSelections().isEmpty());
        QVERIFY(editor->editor()->extraSelections().isEmpty());

        // Taken before entering full screen. Closing from there must store this state and not the
        // bare one on screen, which the last line checks by reading it back through a new service.
        const QByteArray state = window->saveState();
        window->findChild<QAction*>(QStringLiteral("action_full_screen"))->trigger();
        QVERIFY(window->isFullScreen());
        QVERIFY(window->close());
        QCOMPARE(SettingsService().load_window_state(), state);
    }
};

TAVRIN_TEST_MAIN(TestWritingModes)
#include "test_writing_modes.moc"
