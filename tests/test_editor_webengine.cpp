// The editor sub-window when the web engine is in the process.
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace tavrin;

class TestEditorWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preview_is_a_web_view() {
        // The rest only makes sense with the web engine started, so this is checked first.
        QVERIFY(webengine_flag());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("web.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Hola\n");
        // Closed before the sub-window reads it, so that the buffered bytes have reached the disk.
        file.close();

        EditorSubWindow editor(path);
        editor.show();
        QWidget* preview = editor.preview();
        // Asks for the class by name, which needs no web engine header in this test.
        QVERIFY(preview->inherits("QWebEngineView"));
        QCOMPARE(editor.tabs()->widget(1), preview);

        // The web view moves into the split view and back like any widget.
        editor.toggle_split_view(true);
        // The split view holds the same widget and not a second view: it is moved to the
        // splitter's second place, and back to the second tab afterwards.
        QCOMPARE(qobject_cast<QSplitter*>(editor.stack()->currentWidget())->widget(1), preview);
        editor.toggle_split_view(false);
        QCOMPARE(editor.tabs()->widget(1), preview);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("# Hola\n"));
    }
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestEditorWebEngine)
#include "test_editor_webengine.moc"
