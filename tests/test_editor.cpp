// The sub-window of one open document, driven as a user does: its widgets,
// toolbar and questions, and the flows between its parts.
#include "document_folder.h"
#include "editor_helpers.h"
#include "outline_shape.h"
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/settings.h"
#include "services/syntax_colours.h"
#include "services/text_file.h"
#include "services/text_stats.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::outline_shape;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::outline_shape;
using tavrin::testing::type;

namespace {

// Lists the toolbar's actions in the order they stand, with "---" for each separator, so one
// comparison checks both the grouping and the order. Actions with no text are left out.
QStringList action_labels(EditorSubWindow& editor) {
    QStringList labels;
    for (QAction* action : editor.findChild<QToolBar*>()->actions()) {
        if (action->isSeparator()) {
            labels.append(QStringLiteral("---"));
        } else if (!action->text().isEmpty()) {
            labels.append(action->text());
        }
    }
    return labels;
}

// Finds a toolbar action by its exact visible text, accents and the one-character ellipsis
// included, and gives nullptr when none matches. The tests use the result without checking it, so
// a renamed label has to be changed in them too.
QAction* action(EditorSubWindow& editor, const QString& label) {
    for (QAction* a : editor.findChild<QToolBar*>()->actions()) {
        if (a->text() == label) {
            return a;
        }
    }
    return nullptr;
}

// A preview render that keeps the theme of every page it is asked for.
struct ThemeRecorder {
    // Renders are recorded from the preview's render worker while the test reads from the window's
    // thread, so both sides take this lock.
    QMutex mutex;
    QStringList themes; // guarded by mutex

    // Builds the two-step factory the sub-window takes: the outer function makes a render
    // function, and the inner one notes the theme and returns a fixed page whatever the text. Both
    // hold the recorder by shared pointer, so a render that is still running when the test ends
    // has somewhere to write.
    static PreviewRendering rendering(const std::shared_ptr<ThemeRecorder>& recorder) {
        return {[recorder] {
            return [recorder](const QString&, const QString& theme) {
                QMutexLocker lock(&recorder->mutex);
                recorder->themes.append(theme);
                return RenderResult{QStringLiteral("<html><body><p>x</p></body></html>"),
                                    QString()};
            };
        }};
    }

    QString last() {
        QMutexLocker lock(&mutex);
        // With nothing recorded the index is -1, and value() then gives an empty string where at()
        // would assert.
        return themes.value(themes.size() - 1);
    }
    qsizetype count() {
        QMutexLocker lock(&mutex);
        return themes.size();
    }
};

// The colour the editor shows the first character of a line in.
QColor shown_colour(EditorSubWindow& editor, int line) {
    // Reads the layout's additional formats, which is where a QSyntaxHighlighter puts its colours;
    // the document's own character formats would not show them. Only the first range is looked at,
    // so the line has to be coloured from its first character. A line with no ranges gives the
    // default brush's colour and not an error.
    const QTextBlock block = editor.editor()->document()->findBlockByNumber(line);
    return block.layout()->formats().value(0).format.foreground().color();
}

} // namespace

// QTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows for
// the test it is named after. Most checks come in two kinds: what the sub-window does at once is
// compared directly, and what it does after a delay or on another thread is waited for with the
// QTRY macros. Changing one kind to the other changes what is being tested.
class TestEditor : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    void init() {
        // QTest calls this before each test and again before each row of a data-driven one, so
        // rows do not share a document folder's state.
        dir_.reset();
    }

    void fresh_document() {
        // The sample makes the counting rules visible. Words are runs between white space, so "#",
        // "##" and the emoji each count: 7 in all. Characters are code points with line ends
        // included: 9 + 1 + 15 + 7 = 32, where counting UTF-16 units would give 33 because of the
        // emoji.
        const QString path = file(QStringLiteral("nota.md"), "# Título\n\nDos palabras 😀\n## Sub\n");
        EditorSubWindow editor(path);
        QCOMPARE(editor.windowTitle(), QStringLiteral("nota.md"));
        QVERIFY(!editor.is_modified());
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 7 | Caracteres 32"));
        // The second-level heading hangs under the first-level one, so there is a single item at
        // the top.
        QCOMPARE(editor.outline()->topLevelItemCount(), 1);
        QCOMPARE(editor.outline()->topLevelItem(0)->child(0)->text(0), QStringLiteral("Sub"));
        QVERIFY(editor.outline()->isHeaderHidden());
        QCOMPARE(editor.outline()->minimumWidth(), 180);
        QCOMPARE(editor.outline()->maximumWidth(), 420);

        QCOMPARE(action_labels(editor),
                 (QStringList{"Guardar", "Guardar como…", "---", "Buscar…", "Buscar siguiente",
                              "Reemplazar…", "Ir a línea…", "---", "Ajuste de línea", "Estructura",
                              "Vista dividida", "Sync scroll", "Revisar ortografía",
                              "Exportar PDF…", "Exportar HTML…", "Copiar HTML"}));
        QCOMPARE(action(editor, QStringLiteral("Guardar"))->shortcut(),
                 QKeySequence(QKeySequence::Save));
        QCOMPARE(action(editor, QStringLiteral("Guardar como…"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        QCOMPARE(action(editor, QStringLiteral("Ir a línea…"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+G")));
        // Qt's standard keys for "find next" include Ctrl+G on some platforms. Two enabled actions
        // with the same shortcut are ambiguous in Qt and neither is triggered, so the key has to
        // be taken out of this one for the go-to-line action to work.
        QVERIFY(!action(editor, QStringLiteral("Buscar siguiente"))
                     ->shortcuts()
                     .contains(QKeySequence(QStringLiteral("Ctrl+G"))));
        // The starting state of the toggles: only the split view is off.
        for (const auto& [label, checked] : {std::pair{"Ajuste de línea", true},
                                             std::pair{"Estructura", true},
                                             std::pair{"Vista dividida", false},
                                             std::pair{"Sync scroll", true},
                                             std::pair{"Revisar ortografía", true}}) {
            QVERIFY(action(editor, QString::fromUtf8(label))->isCheckable());
            QCOMPARE(action(editor, QString::fromUtf8(label))->isChecked(), checked);
        }
        QCOMPARE(editor.findChild<QToolBar*>()->windowTitle(), QStringLiteral("Editor"));
        QVERIFY(!editor.findChild<QToolBar*>()->isMovable());

        QCOMPARE(editor.tabs()->count(), 2);
        QCOMPARE(editor.tabs()->tabText(0), QStringLiteral("Editor"));
        QCOMPARE(editor.tabs()->tabText(1), QStringLiteral("Previsualización"));
        QCOMPARE(editor.tabs()->currentIndex(), 0);
        // Without the web engine the preview is a QTextBrowser. Both link properties are needed
        // for a clicked web link to go to the system's browser.
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        QVERIFY(browser != nullptr);
        QVERIFY(browser->openExternalLinks());
        QVERIFY(browser->openLinks());
    }

    void typing_marks_and_counts() {
        EditorSubWindow editor(file(QStringLiteral("vacio.md"), ""));
        QCOMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 0 | Caracteres 0"));
        type(editor, QStringLiteral("hola\tmundo\n\u00a0x"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("vacio.md *"));
        // The title changes with the keystroke but the counts are worked out later, so right after
        // typing the old ones still stand. This line fails if the counting moves into the typing
        // path.
        QCOMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 0 | Caracteres 0"));
        QTRY_COMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 3 | Caracteres 13"));
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 3"));
        // One undo takes the document back to its saved state, and the asterisk goes with it.
        editor.editor()->undo();
        QCOMPARE(editor.windowTitle(), QStringLiteral("vacio.md"));
    }

    // At the end of the toolbar they went into its overflow menu whenever the
    // sub-window was narrower than all the actions.
    void read_outs_stay_in_sight_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 600;
        QTest::newRow("1200") << 1200;
        QTest::newRow("1600") << 1600;
    }

    void read_outs_stay_in_sight() {
        QFETCH(int, width);
        EditorSubWindow editor(file(QStringLiteral("vista.md"), "uno dos\n"));
        editor.resize(width, 500);
        editor.show();
        // Positions and sizes are only settled once the window is laid out and shown, so the
        // geometry below has to wait for this.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* toolbar = editor.findChild<QToolBar*>();
        QLabel* labels[] = {editor.position_label(), editor.stats_label()};
        for (QLabel* label : labels) {
            QVERIFY(label->isVisible());
            QVERIFY(!toolbar->isAncestorOf(label));
            // All rectangles are mapped to the sub-window's coordinates, since each label's own
            // geometry is relative to its parent.
            const QRect box(label->mapTo(&editor, QPoint(0, 0)), label->size());
            // Whole, in a row under the editor and its preview.
            QVERIFY(editor.rect().contains(box));
            // A label squeezed below its size hint would still be visible and inside the window,
            // but with its text cut.
            QVERIFY(box.width() >= label->sizeHint().width());
            // The row begins at or below the bottom edge of the stack that holds the tabs and the
            // split view.
            QVERIFY(box.top() >= editor.stack()->mapTo(&editor, QPoint(0, 0)).y() +
                                     editor.stack()->height());
        }
        // Right-aligned: the counts end near the right edge, the position
        // stands just before them.
        const QRect stats(editor.stats_label()->mapTo(&editor, QPoint(0, 0)),
                          editor.stats_label()->size());
        const QRect position(editor.position_label()->mapTo(&editor, QPoint(0, 0)),
                             editor.position_label()->size());
        // The limits of 30 and 40 pixels leave room for the style's margins and spacing without
        // letting the labels drift apart.
        QVERIFY(editor.width() - stats.right() < 30);
        QVERIFY(position.right() < stats.left());
        QVERIFY(stats.left() - position.right() < 40);
        // The texts still follow the cursor and the counts.
        editor.editor()->moveCursor(QTextCursor::End);
        // "uno dos" and its line end are 8 characters, so four more letters on the empty second
        // line make 12, with three words and the cursor at column 5.
        type(editor, QStringLiteral("tres"));
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 5"));
        QTRY_COMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 3 | Caracteres 12"));
    }

    // A paste that would make a line longer than the editor takes is refused
    // with a warning and leaves the document as it was; one that reaches the
    // limit exactly goes in.
    void paste_of_an_overlong_line_is_refused() {
        EditorSubWindow editor(file(QStringLiteral("pegar.md"), "abc\nde"));
        QTextEdit* text = editor.editor();
        text->moveCursor(QTextCursor::Start);
        text->moveCursor(QTextCursor::EndOfLine); // after "abc"
        // What can still be added to the first line, which already holds the three characters of
        // "abc". Pasting one more than this gives a line of max_editor_line + 1, the number the
        // warning quotes.
        const int room = int(max_editor_line) - 3;
        ScriptedDialogs dialogs;
        // One answer for one expected warning; the second paste must not ask again, which the
        // unchanged count of questions below confirms.
        dialogs.answer(QMessageBox::Ok);
        QApplication::clipboard()->setText(QString(room + 1, QLatin1Char('x')));
        text->paste();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("No se insertó el texto: la línea tendría %1 caracteres y el "
                                "editor solo admite líneas de hasta %2.")
                     .arg(max_editor_line + 1)
                     .arg(max_editor_line));
        QCOMPARE(text->toPlainText(), QStringLiteral("abc\nde"));
        // A refused paste must not count as an edit either, or closing would ask about changes
        // that do not exist.
        QVERIFY(!editor.is_modified());

        QApplication::clipboard()->setText(QString(room, QLatin1Char('x')));
        text->paste();
        QCOMPARE(dialogs.asked().size(), 1);
        // A block's length includes its separator, hence the 1 taken off to get the characters of
        // the line.
        QCOMPARE(text->document()->firstBlock().length() - 1, int(max_editor_line));
        QVERIFY(editor.is_modified());
    }

    // A line with a long stretch that has nowhere to break shows unwrapped:
    // wrapped, its layout took the window for seconds. Opened, the mark is
    // no edit; pasted, it is part of the paste's undo step.
    void unbreakable_lines_show_unwrapped() {
        // Two long lines that differ in kind: the brackets are one stretch of three times the
        // limit, while the prose has 17 × 1000 = 17000 characters but a space every few letters.
        // Only the first may be unwrapped, so length alone must not decide it.
        const QString brackets(int(max_wrapped_run) * 3, QLatin1Char('['));
        const QString prose = QStringLiteral("una frase corta. ").repeated(1000);
        const QString text = QStringLiteral("# Título\n") + brackets + QLatin1Char('\n') + prose;
        EditorSubWindow editor(file(QStringLiteral("corchetes.md"), text.toUtf8()));
        // The document is loaded in stages, so neither the text nor the block marks can be checked
        // before loading has ended.
        QTRY_VERIFY(!editor.is_loading());
        QTextDocument* document = editor.editor()->document();
        const auto unwrapped = [document](int line) {
            return document->findBlockByNumber(line).blockFormat().nonBreakableLines();
        };
        QCOMPARE(editor.text(), text);
        QVERIFY(!unwrapped(0));
        QVERIFY(unwrapped(1));
        QVERIFY(!unwrapped(2));
        // Setting a block format normally adds an undo step. If the mark did so here, the user
        // could undo it in a file just opened, and the document might show as modified.
        QVERIFY(!document->isUndoAvailable());
        QVERIFY(!editor.is_modified());

        editor.editor()->moveCursor(QTextCursor::End);
        // The run has exactly max_wrapped_run characters, so this also fixes that the limit itself
        // already counts as too long to wrap. The line end in front puts it on a line of its own,
        // number 3 counted from 0.
        QApplication::clipboard()->setText(QStringLiteral("\n") + QString(int(max_wrapped_run), QLatin1Char('&')));
        editor.editor()->paste();
        QVERIFY(unwrapped(3));
        QCOMPARE(editor.text(), text + QLatin1Char('\n') + QString(int(max_wrapped_run), QLatin1Char('&')));
        // A single undo has to bring back the saved text. With the mark in a step of its own, this
        // undo would take away only the mark and leave the pasted text.
        document->undo();
        QCOMPARE(editor.text(), text);
        QVERIFY(!editor.is_modified());
    }

    // The preview's page takes the dark theme only in the dark theme with
    // the setting on; the editor's colours follow the theme either way. A
    // change applied to an open document takes effect at once.
    void preview_and_colours_follow_the_theme_data() {
        // The columns are the saved theme, whether the preview follows it, and the theme name the
        // renderer should be handed. For "Dark" that name is expected in lower case.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QString>("page");
        QTest::newRow("light") << "light" << true << "light";
        QTest::newRow("dark") << "dark" << true << "dark";
        QTest::newRow("dark, any letter case") << "Dark" << true << "dark";
        QTest::newRow("dark, preview always light") << "dark" << false << "light";
        QTest::newRow("light, setting off") << "light" << false << "light";
    }

    void preview_and_colours_follow_the_theme() {
        QFETCH(QString, theme);
        QFETCH(bool, follow);
        QFETCH(QString, page);
        // The settings are saved before the sub-window is built, because the first render and the
        // first colours are checked without any call to apply_look().
        SettingsService settings;
        settings.save_theme(theme);
        settings.save_preview_follows_theme(follow);
        const auto recorder = std::make_shared<ThemeRecorder>();
        EditorSubWindow editor(file(QStringLiteral("tema.md"), "# Tema\n"), nullptr,
                               ThemeRecorder::rendering(recorder));
        // Going to the preview tab brings about the first render. It runs on a worker, so the
        // count is waited for before the theme is read.
        editor.tabs()->setCurrentIndex(1);
        QTRY_COMPARE(recorder->count(), qsizetype(1));
        QCOMPARE(recorder->last(), page);
        // The colour is compared with the table's entry for the theme itself and not for the page,
        // so the editor must be dark even in the row where the preview stays light.
        QCOMPARE(shown_colour(editor, 0),
                 *syntax_colour(MarkdownStyle::heading1, theme).foreground);

        // The other theme, applied to the open document.
        const bool dark = theme.toLower() == QLatin1String("dark");
        const QString other = dark ? QStringLiteral("light") : QStringLiteral("dark");
        settings.save_theme(other);
        // With following switched on in every row, the page should end up in the other theme
        // whichever way the row began.
        settings.save_preview_follows_theme(true);
        editor.apply_look();
        QCOMPARE(shown_colour(editor, 0),
                 *syntax_colour(MarkdownStyle::heading1, other).foreground);
        // A second render is only expected when the page's theme really changes. From "dark" with
        // a light preview, the other theme is light and the page already is, so there may be
        // nothing to wait for; from "light" the page goes to dark and the count must reach 2.
        if (other != page) {
            QTRY_COMPARE(recorder->count(), qsizetype(2));
        }
        QCOMPARE(recorder->last(), other);
    }

    void wrap_and_outline_toggles() {
        EditorSubWindow editor(file(QStringLiteral("t.md"), "# A\n"));
        // isVisible() is false for any child of a window that is not shown, so the last check of
        // this test needs the window on screen.
        editor.show();
        action(editor, QStringLiteral("Ajuste de línea"))->setChecked(false);
        QCOMPARE(editor.editor()->lineWrapMode(), QTextEdit::NoWrap);
        action(editor, QStringLiteral("Ajuste de línea"))->setChecked(true);
        QCOMPARE(editor.editor()->lineWrapMode(), QTextEdit::WidgetWidth);
        action(editor, QStringLiteral("Estructura"))->setChecked(false);
        QVERIFY(editor.outline()->isHidden());
        // The outline goes on following the text while it is hidden, so showing it again needs no
        // refresh. Its update comes after a delay, which is why it is waited for.
        type(editor, QStringLiteral("# B\n"));
        QTRY_COMPARE(editor.outline()->topLevelItemCount(), 2);
        action(editor, QStringLiteral("Estructura"))->setChecked(true);
        QVERIFY(editor.outline()->isVisible());
    }

    void auto_reload_off_notices_nothing() {
        // Saved before the sub-window exists, so that the watcher starts with no files at all.
        SettingsService().save_auto_reload_enabled(false);
        const QString path = file(QStringLiteral("quieto.md"), "uno");
        EditorSubWindow editor(path);
        QVERIFY(editor.findChild<QFileSystemWatcher*>()->files().isEmpty());
        SettingsService().save_auto_reload_enabled(true);
        SettingsService().save_scroll_sync_enabled(false);
        // Takes over the changed settings in an open document: it starts watching the file and
        // sets the scroll toggle to the saved value. Nothing happens to the open document until
        // this call.
        editor.apply_preferences();
        QCOMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        QVERIFY(!action(editor, QStringLiteral("Sync scroll"))->isChecked());
        // A change from outside. The document has no unsaved edits, so its text is replaced
        // without a question.
        write_bytes(path, "dos");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("dos"));
    }

    void closing_data() {
        // For each answer the row says whether the window closes, whether the file on disk holds
        // the edit, and whether an autosave copy is left. The copy goes only after a successful
        // save; after "no", "cancel" or a failed save it stays, so the typed text can still be
        // recovered.
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("autosave_left");
        QTest::addColumn<bool>("save_fails");
        // An answer of 0 means that none is queued, since no question is expected.
        QTest::newRow("unmodified asks nothing") << false << 0 << true << false << false << false;
        QTest::newRow("cancel keeps it open")
            << true << int(QMessageBox::Cancel) << false << false << true << false;
        QTest::newRow("no closes, copy stays")
            << true << int(QMessageBox::No) << true << false << true << false;
        QTest::newRow("yes saves")
            << true << int(QMessageBox::Yes) << true << true << false << false;
        QTest::newRow("yes with a failing save keeps it open")
            << true << int(QMessageBox::Yes) << false << false << true << true;
    }

    void closing() {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        QFETCH(bool, autosave_left);
        QFETCH(bool, save_fails);
        SettingsService().save_autosave_settings(false, 8000);
        const QString path = file(QStringLiteral("cierre.md"), "uno");
        EditorSubWindow editor(path);
        editor.show();
        if (modified) {
            // The cursor is at the start of the document, so the text becomes "dos uno", the
            // contents a successful save must leave.
            type(editor, QStringLiteral("dos "));
        }
        QSignalSpy request(&editor, &EditorSubWindow::request_close);
        ScriptedDialogs dialogs;
        if (answer != 0) {
            dialogs.answer(static_cast<QMessageBox::StandardButton>(answer));
        }
        // The order of the queue matters: first the answer to the save question, then the one that
        // dismisses the error box.
        if (save_fails) {
            dialogs.answer(QMessageBox::Ok);
            // The fault hits the document's own path only, so the autosave copy can still be
            // written and found afterwards.
            set_write_fault_for_testing([&path](const QString& p) { return p == path; });
        }
        editor.close();
        // Taken away before the first check, because a failing QCOMPARE returns from the function
        // at once and would leave the fault set, holding a reference to a local that is gone.
        set_write_fault_for_testing({});
        if (save_fails) {
            QCOMPARE(dialogs.asked().last().kind, QStringLiteral("critical"));
        }
        if (modified) {
            QCOMPARE(dialogs.asked()[0].text,
                     QStringLiteral("Hay cambios sin guardar en cierre.md. ¿Guardar?"));
            QCOMPARE(dialogs.asked()[0].buttons,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }
        // The signal is what tells the owner that the window may go, so it must come exactly once
        // on closing and not at all when the close is refused.
        QCOMPARE(request.size(), closes ? 1 : 0);
        QCOMPARE(editor.isVisible(), !closes);
        QCOMPARE(read_bytes(path), saved ? QByteArray("dos uno") : QByteArray("uno"));
        QCOMPARE(AutosaveService().read_autosave(path).has_value(), autosave_left);
    }

    void outline_entry_moves_the_cursor() {
        EditorSubWindow editor(file(QStringLiteral("salto.md"), "intro\n\n## Dos\n"));
        // Starts on the preview tab, so the jump also has to bring the editor tab back to the
        // front.
        editor.tabs()->setCurrentIndex(1);
        QTreeWidgetItem* item = editor.outline()->topLevelItem(0);
        // Emits the signal of the tree directly, which spares the test from finding the item's
        // place on screen.
        Q_EMIT editor.outline()->itemActivated(item, 0);
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 3, Col 1"));
        QCOMPARE(editor.tabs()->currentIndex(), 0);
    }

    // A jump shows the heading at the top of the editor and what follows it,
    // whether it lies below or above the part in view.
    void outline_jump_puts_the_heading_on_top() {
        QByteArray text;
        for (int i = 1; i <= 300; ++i) {
            text += (i % 50 == 0 ? "# Parte " : "línea ") + QByteArray::number(i) + "\n";
        }
        EditorSubWindow editor(file(QStringLiteral("partes.md"), text));
        editor.resize(800, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextEdit* text_edit = editor.editor();
        const int margin = static_cast<int>(text_edit->document()->documentMargin());
        const int line_height = text_edit->fontMetrics().lineSpacing();
        for (const int part : {3, 4, 1}) {
            Q_EMIT editor.outline()->itemActivated(editor.outline()->topLevelItem(part), 0);
            QCOMPARE(editor.position_label()->text(),
                     QStringLiteral("Ln %1, Col 1").arg((part + 1) * 50));
            // On top means the cursor's rectangle starts at the document margin, give or take half
            // a line. The measured value is printed on failure.
            QVERIFY2(std::abs(text_edit->cursorRect().top() - margin) < line_height / 2,
                     qPrintable(QString::number(text_edit->cursorRect().top())));
        }
        // Near the end the editor cannot scroll further: the heading is in view.
        QTextCursor end = text_edit->textCursor();
        end.movePosition(QTextCursor::End);
        text_edit->setTextCursor(end);
        Q_EMIT editor.outline()->itemActivated(editor.outline()->topLevelItem(5), 0);
        QCOMPARE(text_edit->verticalScrollBar()->value(), text_edit->verticalScrollBar()->maximum());
        QVERIFY(text_edit->viewport()->rect().contains(text_edit->cursorRect()));
    }

};

// The .moc file included after this line holds the meta-object code of the class above. It is
// needed here because a class with Q_OBJECT is defined in a source file and not in a header.
TAVRIN_TEST_MAIN(TestEditor)
#include "test_editor.moc"
