// Scroll sync by lines in the web preview: the preview's top stands at the
// rendered block of the editor's top line, the editor follows the user's
// scroll of the preview, and a shift of every later line updates only the
// blocks that changed.
#include "page_evaluate.h"
#include "services/settings.h"
#include "test_main.h"
#include "ui/document/scroll_sync.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace tavrin;
using tavrin::testing::evaluate;
using tavrin::testing::page_shows;

namespace {

// The first page of a run starts the web engine's helper process, which takes
// a while on a busy machine; every wait ends as soon as its condition holds.
constexpr int page_ms = 60000;
constexpr int settle_ms = tavrin::testing::outcome_ms;

// The word that names the block a test looks at.
const QString target = QStringLiteral("OBJETIVO");

// Paragraphs after the blocks looked at, so that both sides can scroll past
// them.
QString filler() {
    QString text;
    for (int i = 0; i < 120; ++i) {
        text += QStringLiteral("\n\nRelleno %1 con algo de texto.").arg(i);
    }
    return text + QLatin1Char('\n');
}

// The 1-based line of the text that holds the target.
int target_line(const QString& text) {
    return int(text.left(text.indexOf(target)).count(QLatin1Char('\n'))) + 1;
}

// How far the innermost element that holds the target stands from the
// page's top, as far as the page can scroll.
double target_top(WebPreview* page) {
    return evaluate(page, QStringLiteral("(function(){var found=null;"
                                         "document.body.querySelectorAll('*').forEach(function(e){"
                                         "if(e.textContent.indexOf('%1')>=0){found=e;}});"
                                         "var el=document.scrollingElement;"
                                         "return Math.min(found.getBoundingClientRect().top+"
                                         "window.scrollY,el.scrollHeight-window.innerHeight);})()")
                              .arg(target))
        .toDouble();
}

double page_y(WebPreview* page) {
    return evaluate(page, QStringLiteral("window.scrollY")).toDouble();
}

// A document in split view with its first page loaded.
struct Shown {
    QTemporaryDir dir;
    std::unique_ptr<EditorSubWindow> editor;
    WebPreview* page = nullptr;

    bool open(const QString& text) {
        const QString path = dir.filePath(QStringLiteral("lineas.md"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write(text.toUtf8());
        file.close();
        editor = std::make_unique<EditorSubWindow>(path);
        editor->resize(1000, 600);
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor.get())) {
            return false;
        }
        page = editor->web_preview();
        QSignalSpy loaded(editor->preview(), SIGNAL(loadFinished(bool)));
        editor->toggle_split_view(true);
        return loaded.wait(page_ms) || loaded.size() > 0;
    }
};

} // namespace

class TestPreviewLinesWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    void documents_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("a paragraph under a tall block")
            << QStringLiteral("# Título\n\n<div style=\"height:1400px\">alto</div>\n\n"
                              "Uno.\n\nEl OBJETIVO bajo el bloque.") +
                   filler();
        QString table = QStringLiteral("Tabla:\n\n| a | b |\n|---|---|\n");
        for (int i = 0; i < 40; ++i) {
            table += i == 25 ? QStringLiteral("| OBJETIVO | x |\n")
                             : QStringLiteral("| fila %1 | celda<br>con<br>tres líneas |\n").arg(i);
        }
        QTest::newRow("a row of a long table") << table + filler();
        QString code = QStringLiteral("Código:\n\n```cpp\n");
        for (int i = 0; i < 80; ++i) {
            code += QStringLiteral("int v%1 = %1;\n").arg(i);
        }
        QTest::newRow("a paragraph after a long code block")
            << code + QStringLiteral("```\n\nDespués, el OBJETIVO.") + filler();
        QString lists = QStringLiteral("Listas:\n\n");
        for (int i = 0; i < 30; ++i) {
            lists += QStringLiteral("- punto %1\n  - dentro %1\n    - más dentro %1\n").arg(i);
        }
        QTest::newRow("a nested list item")
            << lists + QStringLiteral("- último\n  - OBJETIVO anidado\n") + filler();
    }

    // The editor's top line puts its block at the preview's top.
    void preview_follows_the_editors_line_data() { documents_data(); }

    void preview_follows_the_editors_line() {
        QFETCH(QString, text);
        Shown shown;
        QVERIFY(shown.open(text));
        QTextEdit* editor = shown.editor->editor();
        scroll_to_source_line(editor, target_line(text));
        QVERIFY(std::abs(top_source_line(editor) - target_line(text)) < 0.05);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(page_y(shown.page) - target_top(shown.page)) < 4,
                                 settle_ms);
    }

    // The user's scroll of the preview brings the editor's top to the line of
    // the block at the preview's top, and the editor's move is not sent back.
    void editor_follows_the_preview_data() { documents_data(); }

    void editor_follows_the_preview() {
        QFETCH(QString, text);
        Shown shown;
        QVERIFY(shown.open(text));
        QTextEdit* editor = shown.editor->editor();
        const double top = target_top(shown.page);
        shown.page->run_script(QStringLiteral("window.dispatchEvent(new WheelEvent('wheel'));"
                                              "window.scrollTo(0, %1);")
                                   .arg(top));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(top_source_line(editor) - target_line(text)) < 0.5,
                                 settle_ms);
        const auto* pause = shown.editor->findChild<QTimer*>(QStringLiteral("scroll_sync_timer"));
        QVERIFY(pause != nullptr);
        QVERIFY(!pause->isActive());
        QCOMPARE(page_y(shown.page), std::floor(top));
    }

    // Ratio, the other way to sync, keeps the page at the editor's ratio.
    void ratio_mode_follows_the_ratio() {
        SettingsService().save_scroll_sync_mode(QStringLiteral("ratio"));
        QString text = QStringLiteral("<div style=\"height:3000px\">alto</div>\n") + filler();
        Shown shown;
        QVERIFY(shown.open(text));
        QScrollBar* bar = shown.editor->editor()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(evaluate(shown.page, QStringLiteral(
                                              "window.scrollY/(document.scrollingElement."
                                              "scrollHeight-window.innerHeight)"))
                         .toDouble() -
                     0.5) < 0.01,
            settle_ms);
    }

    // A line added at the top shifts every later block's line; the update
    // replaces the one block that changed, and the page then knows the new
    // lines.
    void an_added_line_replaces_only_its_block() {
        QString text = QStringLiteral("Primero.\n");
        for (int i = 0; i < 30; ++i) {
            text += QStringLiteral("\n## Sección %1\n\nTexto %1.\n").arg(i);
        }
        Shown shown;
        QVERIFY(shown.open(text));
        QTextCursor start(shown.editor->editor()->document());
        start.insertText(QStringLiteral("Añadido\n"));
        QTRY_VERIFY_WITH_TIMEOUT(page_shows(shown.page, QStringLiteral("Añadido")), page_ms);
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(shown.page, QStringLiteral("window.__tavrin_replaced")).toInt(), 1,
            settle_ms);
        // "Texto 29." was on the last line but one; it is one line lower now.
        const int last = int(text.count(QLatin1Char('\n')));
        QCOMPARE(evaluate(shown.page,
                          QStringLiteral("window.__tavrin_map.lines[window.__tavrin_map."
                                         "lines.length-1]"))
                     .toInt(),
                 last + 1);
    }
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestPreviewLinesWebEngine)
#include "test_preview_lines_webengine.moc"
