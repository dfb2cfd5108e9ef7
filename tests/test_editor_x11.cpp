// The editor in a real X window: what only a real clipboard and a real
// window system show. Run through xvfb-run.
#include "ui/editor_subwindow.h"

#include "test_files.h"
#include "test_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>

using namespace tavrin;
using tavrin::testing::write_bytes;

// These tests send real key presses to an active window. The temporary folder lasts for the whole
// run, so each test uses a file name of its own.
class TestEditorX11 : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            // A skip in initTestCase() skips all the tests of the class, so a run on another
            // platform, such as offscreen, does not report failures.
            QSKIP("needs an X server (run through xvfb-run)");
        }
    }

    // Settings persist between tests, so each one starts from the defaults.
    void init() { QSettings().clear(); }

    // With nobody owning the X clipboard, Ctrl+V used to crash the program.
    void paste_takes_the_clipboard_text() {
        const QString path = dir_.filePath(QStringLiteral("pegar.md"));
        write_bytes(path, "hola\n");
        EditorSubWindow editor(path);
        editor.resize(800, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // No window manager activates it.
        editor.activateWindow();
        // Key events are sent to the editor only once its window is active, because shortcuts and
        // focus depend on that.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.editor()->setFocus();

        // The first paste finds nothing on the clipboard: the text must stay as it is and the
        // document unmodified.
        QTest::keyClick(editor.editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("hola\n"));
        QVERIFY(!editor.is_modified());

        // Plain text goes in as it is; rich text goes in as its plain text.
        QGuiApplication::clipboard()->setText(QStringLiteral("<b>x</b> & y"));
        QTest::keyClick(editor.editor(), Qt::Key_V, Qt::ControlModifier);
        // The cursor is still at the start, so the pasted text lands in front of "hola". The tags
        // arrive as the characters they are and are not read as markup.
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("<b>x</b> & yhola\n"));

        // The clipboard takes ownership of this object in setMimeData(), so it is not deleted
        // here. It offers both forms, and the editor has to choose the plain one.
        auto* rich = new QMimeData;
        rich->setHtml(QStringLiteral("<h1>Grande</h1>"));
        rich->setText(QStringLiteral("Grande"));
        QGuiApplication::clipboard()->setMimeData(rich);
        QTest::keyClick(editor.editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("<b>x</b> & yGrandehola\n"));
        // No heading format came with it.
        QTextCursor at(editor.editor()->document());
        // charFormat() describes the character before the cursor. This position is inside the
        // pasted "Grande", and the later one is inside the original "hola", so the two formats can
        // be compared.
        at.setPosition(QStringLiteral("<b>x</b> & yGr").size());
        const QTextCharFormat pasted = at.charFormat();
        at.setPosition(QStringLiteral("<b>x</b> & yGrandeho").size());
        QCOMPARE(pasted.fontWeight(), at.charFormat().fontWeight());
        QCOMPARE(pasted.fontPointSize(), at.charFormat().fontPointSize());
        // The paste shares its block with the old text, so a heading level brought in by the HTML
        // would show here.
        QCOMPARE(at.blockFormat().headingLevel(), 0);
    }

    // With no desktop environment the platform gives replace no key at all.
    void replace_answers_ctrl_h() {
        const QString path = dir_.filePath(QStringLiteral("clave.md"));
        write_bytes(path, "uno\n");
        EditorSubWindow editor(path);
        QAction* replace = nullptr;
        for (QAction* action : editor.findChild<QToolBar*>()->actions()) {
            if (action->text() == QStringLiteral("Reemplazar…")) {
                replace = action;
            }
        }
        QVERIFY(replace != nullptr);
        const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Replace);
        // Where the platform has its own keys for replace, those are kept; Ctrl+H is only added
        // when the list is empty.
        QCOMPARE(replace->shortcuts(),
                 platform.isEmpty() ? QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+H"))}
                                    : platform);
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.editor()->setFocus();
        QSignalSpy triggered(replace, &QAction::triggered);
        QTest::keyClick(editor.editor(), Qt::Key_H, Qt::ControlModifier);
        // Exactly one trigger also shows that no other action claims the key, as an ambiguous
        // shortcut does not emit triggered().
        QCOMPARE(triggered.size(), 1);
        // The dialog is looked up as a child of the sub-window and may not exist yet, so the
        // pointer is tested before it is used.
        QTRY_VERIFY(editor.findChild<QDialog*>() != nullptr &&
                    editor.findChild<QDialog*>()->isVisible());
        editor.findChild<QDialog*>()->close();
        // The key must not reach the text edit as well, where Ctrl+H could act as a backspace.
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("uno\n"));
    }
};

TAVRIN_TEST_MAIN(TestEditorX11)
#include "test_editor_x11.moc"
