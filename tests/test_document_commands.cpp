// The window's commands for one document: a new document, a file opened from
// anywhere, and the editor's text zoom kept across windows.
#include "scripted_dialogs.h"
#include "services/editor_options.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/file_model.h"
#include "ui/main_window.h"
#include "window_helpers.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeView>
#include <QWheelEvent>

#include <map>

using namespace tavrin;
using tavrin::testing::make_window;
using tavrin::testing::open_keys;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Looks the action up by its object name at any depth below the window. An unknown name gives
// null, and the tests call trigger() on the result without a check, so the names here must match
// those the window sets, letter for letter.
QAction* action(MainWindow& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// Sends one vertical wheel step to the viewport, the widget in which a QTextEdit receives its
// wheel events. sendEvent returns after the event has been handled, so the caller can compare font
// sizes on the next line without waiting.
void turn_wheel(QTextEdit& editor, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(10, 10);
    QWheelEvent event(at, editor.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor.viewport(), &event);
}

} // namespace

// Each test opens its own window and queues the dialog answers before it triggers an action. The
// action runs to its end inside trigger(), dialogs included, so an answer queued later would come
// too late.
class TestDocumentCommands : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // The workspace folder of the running test, set again by init(). Expected paths are built from
    // it as strings.
    QString root_;

private Q_SLOTS:
    // Qt Test runs this before each test and before each row of a data-driven one. The rows need
    // it: two of them create the same sub/nuevo.md.
    void init() { root_ = tavrin::testing::fresh_small_workspace(temp_.path()); }

    void new_document_goes_into_the_current_folder_data() {
        // Both columns are relative to the workspace folder: with "sub/c.md" current, the new file
        // is expected at root_ + "/sub/nuevo.md".
        QTest::addColumn<QString>("current"); // the tree's current row; none when empty
        QTest::addColumn<QString>("created");
        QTest::newRow("nothing current: the workspace folder") << ""
                                                               << "nuevo.md";
        QTest::newRow("a folder current: inside it") << "sub"
                                                     << "sub/nuevo.md";
        QTest::newRow("a file current: beside it") << "sub/c.md"
                                                   << "sub/nuevo.md";
    }

    void new_document_goes_into_the_current_folder() {
        QFETCH(QString, current);
        QFETCH(QString, created);
        auto window = tavrin::testing::open_workspace(root_);
        if (!current.isEmpty()) {
            const QString path = root_ + QLatin1Char('/') + current;
            // A path with a slash lies inside a folder, which is expanded first so that the tree
            // has a row for the file. For "sub/c.md" that folder is "sub"; the row "sub" itself
            // needs no expanding.
            if (current.contains(QLatin1Char('/'))) {
                window->tree()->expand(window->tree_index(QFileInfo(path).path()));
            }
            // The row may appear only after the event loop has run, so this polls instead of
            // checking once. Setting an invalid index as current would quietly test the case of no
            // current row.
            QTRY_VERIFY(window->tree_index(path).isValid());
            window->tree()->setCurrentIndex(window->tree_index(path));
        } else {
            // An invalid index clears the current row, whatever the window chose at its start.
            window->tree()->setCurrentIndex({});
        }
        ScriptedDialogs dialogs;
        // The name has no suffix and the file expected is nuevo.md, so the command adds ".md". The
        // next test answers "suelto.md" and expects that name unchanged.
        dialogs.answer_text(QStringLiteral("nuevo"));
        action(*window, "action_new_document")->trigger();

        const QString file = root_ + QLatin1Char('/') + created;
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(open_keys(*window), QStringList{file});
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Nombre del archivo Markdown"));
    }

    // Without a workspace the command first asks for the folder.
    void new_document_without_a_workspace_asks_the_folder() {
        // open_keys gives paths that are compared as strings, so symbolic links in the temporary
        // folder's path are resolved beforehand.
        const QString elsewhere = QFileInfo(temp_.path()).canonicalFilePath();
        auto window = make_window();
        ScriptedDialogs dialogs;
        // Answers are used up in the order of the questions: first the folder, then the name.
        dialogs.answer_file(elsewhere).answer_text(QStringLiteral("suelto.md"));
        action(*window, "action_new_document")->trigger();
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("file"));
        QCOMPARE(open_keys(*window), QStringList{elsewhere + QStringLiteral("/suelto.md")});

        // Cancelled, nothing is made.
        ScriptedDialogs cancelled;
        // An empty path stands for a cancelled file dialog. No name is queued, because the command
        // has to stop before asking for one.
        cancelled.answer_file(QString());
        action(*window, "action_new_document")->trigger();
        // The one document is suelto.md from the first half, still open.
        QCOMPARE(open_keys(*window).size(), 1);
    }

    void open_file_takes_a_file_from_anywhere() {
        const QString outside =
            QFileInfo(temp_.path()).canonicalFilePath() + QStringLiteral("/fuera/carta.md");
        write_bytes(outside, "Querida Ana:");
        auto window = make_window();
        ScriptedDialogs dialogs;
        dialogs.answer_file(outside);
        action(*window, "action_open_file")->trigger();
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Abrir archivo"));
        QCOMPARE(open_keys(*window), QStringList{outside});
        QCOMPARE(window->editor_for(outside)->text(), QStringLiteral("Querida Ana:"));
    }

    // A key bound twice in the window or a document would trigger neither.
    void no_key_is_bound_twice() {
        auto window = tavrin::testing::open_workspace(root_);
        // Opening a document brings its own actions into the window's object tree, so the search
        // below covers them together with the window's.
        window->open_file(root_ + QStringLiteral("/a.md"));
        std::map<QString, QString> owner;
        for (QAction* each : window->findChildren<QAction*>()) {
            for (const QKeySequence& key : each->shortcuts()) {
                const QString name = key.toString();
                // emplace leaves an existing entry alone: on a repeated key fresh is false and at
                // points to the first owner, so the failure message can name both actions.
                const auto [at, fresh] = owner.emplace(name, each->text());
                QVERIFY2(fresh, qPrintable(name + QStringLiteral(": ") + at->second +
                                           QStringLiteral(" / ") + each->text()));
            }
        }
    }

    // The zoom changes every open editor's text and no preview's, and a new
    // window starts with it.
    void zoom_reaches_every_editor_and_outlives_the_window() {
        const qreal base = QApplication::font().pointSizeF();
        // Kept outside the block because the preview of the second window is compared with it too.
        qreal preview_size = 0;
        {
            auto window = tavrin::testing::open_workspace(root_);
            window->open_file(root_ + QStringLiteral("/a.md"));
            window->open_file(root_ + QStringLiteral("/B.md"));
            EditorSubWindow* a = window->editor_for(root_ + QStringLiteral("/a.md"));
            EditorSubWindow* b = window->editor_for(root_ + QStringLiteral("/B.md"));
            preview_size = a->preview()->font().pointSizeF();
            action(*window, "action_zoom_in")->trigger();
            action(*window, "action_zoom_in")->trigger();
            QCOMPARE(a->editor()->font().pointSizeF(), base + 2);
            QCOMPARE(b->editor()->font().pointSizeF(), base + 2);
            QCOMPARE(a->preview()->font().pointSizeF(), preview_size);

            // One notch up over the second editor, checked on the first: the wheel changes the
            // shared zoom, not just the editor under the pointer.
            turn_wheel(*b->editor(), 120, Qt::ControlModifier);
            QCOMPARE(a->editor()->font().pointSizeF(), base + 3);
            // Without Ctrl the wheel scrolls, as always.
            turn_wheel(*b->editor(), 120, Qt::NoModifier);
            QCOMPARE(a->editor()->font().pointSizeF(), base + 3);
            action(*window, "action_zoom_out")->trigger();
            QCOMPARE(b->editor()->font().pointSizeF(), base + 2);
        }
        // Two steps in, one by the wheel and one out: 2 + 1 - 1 = 2. The first window is already
        // destroyed here, so the value comes from the settings.
        QCOMPARE(load_editor_zoom(), 2);
        auto window = tavrin::testing::open_workspace(root_);
        window->open_file(root_ + QStringLiteral("/a.md"));
        EditorSubWindow* a = window->editor_for(root_ + QStringLiteral("/a.md"));
        QCOMPARE(a->editor()->font().pointSizeF(), base + 2);
        QCOMPARE(a->preview()->font().pointSizeF(), preview_size);

        // Reset returns the open editor to the program's font size and stores 0, so a later window
        // would start without zoom.
        action(*window, "action_zoom_reset")->trigger();
        QCOMPARE(a->editor()->font().pointSizeF(), base);
        QCOMPARE(load_editor_zoom(), 0);
    }

    // A font chosen for the program keeps the zoom on top of its size.
    void zoom_follows_a_new_font() {
        // Saved before the window opens, since the zoom is expected to be in force from the
        // window's start.
        save_editor_zoom(3);
        auto window = tavrin::testing::open_workspace(root_);
        window->open_file(root_ + QStringLiteral("/a.md"));
        QTextEdit* editor = window->editor_for(root_ + QStringLiteral("/a.md"))->editor();
        const QFont old = QApplication::font();
        // The font action changes the font of the whole application. A failed check returns from
        // the test at once, and the guard puts the old font back on that path too.
        const auto restore = qScopeGuard([&] { QApplication::setFont(old); });
        QFont bigger(QStringLiteral("DejaVu Serif"));
        bigger.setPointSizeF(old.pointSizeF() + 5);
        ScriptedDialogs dialogs;
        dialogs.answer_font(bigger);
        action(*window, "action_font")->trigger();
        // Five points from the chosen font and three from the saved zoom make 8 above the old
        // size.
        QCOMPARE(editor->font().pointSizeF(), old.pointSizeF() + 8);
        QCOMPARE(editor->font().family(), bigger.family());
    }
};

TAVRIN_TEST_MAIN(TestDocumentCommands)
#include "test_document_commands.moc"
