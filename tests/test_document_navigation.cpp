// Moving about a document: to a line, to a place, to a heading's anchor.
#include "document_folder.h"
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <limits>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

// Moves the cursor of an EditorSubWindow by a line asked for in a dialog, by line, column and
// length, and by a heading's anchor, then checks where it landed. Tab 0 holds the text editor. The
// tests of select_at and show_heading start on tab 1, so that they can tell a move that brings the
// editor forward from a refused one that leaves the tab alone.
class TestDocumentNavigation : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    void init() {
        dir_.reset();
    }

    // The box takes any line number, so that typing one past the end is not
    // cut to its first digits; a line past the end is the last one.
    void go_to_line_asks_within_the_document() {
        EditorSubWindow editor(file(QStringLiteral("tres.md"), "a\nb\nc"));
        ScriptedDialogs dialogs;
        dialogs.answer_int(2).answer_int(std::nullopt).answer_int(9999);
        editor.go_to_line();
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Tavrin"));
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Ir a la línea"));
        QCOMPARE(dialogs.asked()[0].value, 1);
        QCOMPARE(dialogs.asked()[0].minimum, 1);
        QCOMPARE(dialogs.asked()[0].maximum, std::numeric_limits<int>::max());
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 1"));
        editor.go_to_line(); // cancelled: stays
        // The box proposes the line the cursor is on: 1 at first, 2 after the first jump.
        QCOMPARE(dialogs.asked()[1].value, 2);
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 1"));
        editor.go_to_line();
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 3, Col 1"));
    }

    void select_at_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("length");
        // The selection's start; position is its end, so the two are equal when nothing is
        // selected.
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        // Text: "uno\ndos\ntres" (positions 0..11); the cursor starts at 5.
        QTest::newRow("line and column") << 2 << 2 << 2 << 5 << 7;
        QTest::newRow("line 0 acts as 1, column 0 as 1") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("negative length acts as 0") << 3 << 1 << -4 << 8 << 8;
        // The offset is 0 + (6 - 1) = 5, counted across the line feed at 3, which lands on the "o"
        // of "dos".
        QTest::newRow("column past the line runs on") << 1 << 6 << 0 << 5 << 5;
        // The start is 8 + 2 = 10, but 10 + 50 exceeds the text's 12 characters. The cursor still
        // moves to 10, with nothing selected.
        QTest::newRow("selection past the end is refused") << 3 << 3 << 50 << 10 << 10;
        QTest::newRow("line past the last changes nothing") << 4 << 1 << 0 << 5 << 5;
    }

    void select_at() {
        QFETCH(int, line);
        QFETCH(int, col);
        QFETCH(int, length);
        QFETCH(int, anchor);
        QFETCH(int, position);
        EditorSubWindow editor(file(QStringLiteral("sel.md"), "uno\ndos\ntres"));
        QTextCursor start = editor.editor()->textCursor();
        start.setPosition(5);
        // textCursor() returns a copy, so the moved cursor has to be set back on the editor.
        editor.editor()->setTextCursor(start);
        editor.tabs()->setCurrentIndex(1);
        editor.select_at(line, col, length);
        QCOMPARE(editor.editor()->textCursor().anchor(), anchor);
        QCOMPARE(editor.editor()->textCursor().position(), position);
        // Only a line that exists brings the editor tab forward.
        QCOMPARE(editor.tabs()->currentIndex(), line <= 3 ? 0 : 1);
    }

    // A link's anchor selects its heading's line and shows it at the top.
    void show_heading_selects_it_data() {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<int>("line"); // 0: none
        QTest::newRow("heading far down") << "mitad-del-texto" << 45;
        // %C3%B3 is the UTF-8 form of "ó", percent-encoded as in a link.
        QTest::newRow("encoded accent") << "secci%C3%B3n" << 3;
        QTest::newRow("unknown") << "nada" << 0;
    }

    void show_heading_selects_it() {
        QFETCH(QString, anchor);
        QFETCH(int, line);
        QByteArray text = "# Inicio\n\n## Sección\n";
        for (int i = 0; i < 40; ++i) {
            text += "relleno " + QByteArray::number(i) + "\n";
        }
        text += "\n## Mitad del texto\n";
        for (int i = 0; i < 40; ++i) {
            text += "más " + QByteArray::number(i) + "\n";
        }
        EditorSubWindow editor(file(QStringLiteral("anclas.md"), text));
        editor.resize(700, 400);
        editor.show();
        // cursorRect() and the viewport's height mean something only once the window is laid out
        // and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.tabs()->setCurrentIndex(1);
        // A known start, so that an unknown anchor can be seen to leave the cursor at 0.
        editor.editor()->moveCursor(QTextCursor::Start);
        QCOMPARE(editor.show_heading(anchor), line > 0);
        const QTextCursor cursor = editor.editor()->textCursor();
        if (line == 0) {
            QCOMPARE(cursor.position(), 0);
            QCOMPARE(editor.tabs()->currentIndex(), 1);
            return;
        }
        // Block numbers count from 0, lines from 1.
        QCOMPARE(cursor.blockNumber() + 1, line);
        QCOMPARE(cursor.selectedText(), cursor.block().text());
        QCOMPARE(editor.tabs()->currentIndex(), 0);
        if (line > 3) {
            // Shown at the top, not at the bottom edge.
            QVERIFY(editor.editor()->cursorRect().top() <
                    editor.editor()->viewport()->height() / 3);
        }
    }
};

TAVRIN_TEST_MAIN(TestDocumentNavigation)
#include "test_document_navigation.moc"
