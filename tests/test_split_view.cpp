// The split view: the editor and the preview moving between tabs and a
// splitter, and the editor's share of the splitter's width.
#include "document_folder.h"
#include "editor_helpers.h"
#include "services/autosave.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cmath>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::toolbar_action;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

// Checks that switching between tabs and the split view moves the same editor and preview widgets
// instead of building new ones, and that the two share the width as expected. Each test builds an
// EditorSubWindow on a file from dir_ and switches the view through the toolbar action or
// toggle_split_view. It then reads the result from the tabs, the stack and the splitter. The tests
// that measure widths first show the window and wait for it to be exposed, because layout sizes
// mean little before that.
class TestSplitView : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so files made
    // by one run are not carried into the next.
    void init() {
        dir_.reset();
    }

    void split_view_keeps_the_same_widgets() {
        EditorSubWindow editor(file(QStringLiteral("split.md"), "uno"));
        QTextEdit* text = editor.editor();
        QWidget* preview = editor.preview();
        text->moveCursor(QTextCursor::End);
        // The text is now "uno dos", 7 characters with the cursor at the end. The position and
        // undo checks further down rest on this edit.
        type(editor, QStringLiteral(" dos"));
        QAction* split = toolbar_action(editor, QStringLiteral("Vista dividida"));
        split->setChecked(true);
        QVERIFY(editor.split_mode());
        // Both pages have left the tab widget, as a widget can have only one parent and the
        // splitter now holds them.
        QCOMPARE(editor.tabs()->count(), 0);
        auto* splitter = qobject_cast<QSplitter*>(editor.stack()->currentWidget());
        QVERIFY(splitter != nullptr);
        QCOMPARE(splitter->widget(0), text);
        QCOMPARE(splitter->widget(1), preview);
        split->setChecked(false);
        QCOMPARE(editor.tabs()->count(), 2);
        QCOMPARE(editor.tabs()->currentIndex(), 0);
        QCOMPARE(editor.stack()->currentWidget(), editor.tabs());
        split->setChecked(true);
        QCOMPARE(editor.editor(), text);
        QCOMPARE(text->toPlainText(), QStringLiteral("uno dos"));
        QCOMPARE(text->textCursor().position(), 7);
        // Undo takes back " dos" only if the document kept its history through three switches of
        // view. A copied text would look the same but have nothing to undo.
        text->undo();
        QCOMPARE(text->toPlainText(), QStringLiteral("uno"));
        editor.toggle_split_view(true); // already on: nothing
        // This pointer dates from the first switch, so the splitter object has to survive being
        // turned off and on again.
        QCOMPARE(splitter->count(), 2);
    }

    // The preview was squeezed to nothing when its tab had never been shown.
    void split_view_shares_the_width_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("preview_seen_first");
        QTest::newRow("1200, preview never shown") << 1200 << false;
        QTest::newRow("1600, preview never shown") << 1600 << false;
        QTest::newRow("1200, preview shown before") << 1200 << true;
    }

    void split_view_shares_the_width() {
        QFETCH(int, width);
        QFETCH(bool, preview_seen_first);
        EditorSubWindow editor(file(QStringLiteral("mitad.md"), "# Mitad\n\ntexto\n"));
        editor.resize(width, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Visiting the preview tab and coming back gives the preview a real size before the split,
        // the opposite of the rows where it has not been laid out yet.
        if (preview_seen_first) {
            editor.tabs()->setCurrentIndex(1);
            editor.tabs()->setCurrentIndex(0);
        }
        QAction* split = toolbar_action(editor, QStringLiteral("Vista dividida"));
        // The second round starts from the lopsided sizes set at the end of the first, so it
        // passes only if turning the view on shares the width evenly again.
        for (int round = 0; round < 2; ++round) {
            split->setChecked(true);
            auto* splitter = qobject_cast<QSplitter*>(editor.stack()->currentWidget());
            QTRY_VERIFY(editor.preview()->isVisible());
            const int editor_width = editor.editor()->width();
            const int preview_width = editor.preview()->width();
            // An odd width cannot be halved exactly, so a difference of up to the handle's width
            // plus 2 pixels is accepted.
            QVERIFY2(std::abs(editor_width - preview_width) <= splitter->handleWidth() + 2,
                     qPrintable(QStringLiteral("editor %1, preview %2")
                                    .arg(editor_width)
                                    .arg(preview_width)));
            // A moved handle is the user's, until the split view is turned on again.
            splitter->setSizes({editor_width + preview_width - 50, 50});
            split->setChecked(false);
        }
    }

    // The split view's share given back to a document, and the toolbar
    // shows the view on when it is turned on from outside.
    void split_share_is_given_back() {
        EditorSubWindow editor(file(QStringLiteral("reparto.md"), "# A\n"));
        editor.resize(1000, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // With the view off the ratio reads as an even half, and the ignored call below must leave
        // it there.
        QCOMPARE(editor.split_ratio(), 0.5);
        editor.set_split_ratio(0.3); // off: nothing
        QCOMPARE(editor.split_ratio(), 0.5);
        editor.toggle_split_view(true);
        QVERIFY(toolbar_action(editor, QStringLiteral("Vista dividida"))->isChecked());
        QTRY_VERIFY(editor.preview()->isVisible());
        editor.set_split_ratio(0.3);
        // Splitter sizes are whole pixels, so the ratio read back may be slightly off 0.3.
        // Anything between 0.29 and 0.31 passes.
        QVERIFY(std::abs(editor.split_ratio() - 0.3) < 0.01);
        QVERIFY(editor.editor()->width() < editor.preview()->width());
        editor.toggle_split_view(false);
        QVERIFY(!toolbar_action(editor, QStringLiteral("Vista dividida"))->isChecked());
    }
};

TAVRIN_TEST_MAIN(TestSplitView)
#include "test_split_view.moc"
