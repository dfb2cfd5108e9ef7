// Scroll sync by ratio in the web preview: a new page, loaded or put in place,
// stands at the editor's ratio with sync on and where the page stood with
// sync off.
#include "page_evaluate.h"
#include "services/settings.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>

using namespace tavrin;
using tavrin::testing::evaluate;
using tavrin::testing::page_shows;

namespace {

// The first page of a run starts the web engine's helper process, which takes
// a while on a busy machine; every wait ends as soon as its condition holds.
constexpr int page_ms = 60000;
// Once a page has loaded its scripts answer soon, if slower on a loaded machine.
constexpr int settle_ms = tavrin::testing::outcome_ms;

// How far the page is scrolled, as a part of how far it can be.
double page_ratio(WebPreview* page) {
    return evaluate(page, QStringLiteral("(function(){var el=document.scrollingElement;"
                                         "var max=el.scrollHeight-window.innerHeight;"
                                         "return max>0?window.scrollY/max:-1;})()"))
        .toDouble();
}

double page_y(WebPreview* page) {
    return evaluate(page, QStringLiteral("window.scrollY")).toDouble();
}

} // namespace

class TestScrollSyncWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each render used to put the page back at its top: the sync script ran
    // before the new page had a body, and with sync off nothing kept its place.
    void preview_keeps_its_place_data() {
        QTest::addColumn<bool>("sync");
        QTest::newRow("sync on: the editor's ratio") << true;
        QTest::newRow("sync off: where it stood") << false;
    }

    void preview_keeps_its_place() {
        QFETCH(bool, sync);
        QSettings().clear();
        SettingsService().save_scroll_sync_enabled(sync);
        SettingsService().save_scroll_sync_mode(QStringLiteral("ratio"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("largo.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 300; ++i) {
            file.write("Párrafo " + QByteArray::number(i) + " con algo de texto.\n\n");
        }
        file.close();

        EditorSubWindow editor(path);
        editor.resize(1000, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        WebPreview* page = editor.web_preview();
        QSignalSpy loaded(editor.preview(), SIGNAL(loadFinished(bool)));
        editor.toggle_split_view(true);
        QVERIFY(std::abs(editor.editor()->width() - editor.preview()->width()) < 20);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, page_ms);

        QScrollBar* source = editor.editor()->verticalScrollBar();
        if (sync) {
            source->setValue(source->maximum() / 2);
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(page_ratio(page) - 0.5) < 0.01, settle_ms);
        } else {
            // The user scrolls the page (a wheel turn lets go of the place the
            // page was held at).
            page->run_script(QStringLiteral(
                "window.dispatchEvent(new WheelEvent('wheel'));window.scrollTo(0, 700);"));
            QTRY_COMPARE_WITH_TIMEOUT(page->scroll_position().y(), 700.0, settle_ms);
        }

        // A text change far below the part in view goes into the loaded page.
        QTextCursor end(editor.editor()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("Final nuevo."));
        QTRY_VERIFY_WITH_TIMEOUT(page_shows(page, QStringLiteral("Final nuevo.")), page_ms);
        QCOMPARE(loaded.size(), 1);
        if (sync) {
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(page_ratio(page) - 0.5) < 0.01, settle_ms);
            // Content that arrives late (a diagram drawn after the load)
            // makes the page taller; it is put back at the ratio.
            page->run_script(
                QStringLiteral("var d=document.createElement('div');d.style.height='3000px';"
                               "document.body.appendChild(d);"));
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(page_ratio(page) - 0.5) < 0.01, settle_ms);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(page_y(page), 700.0, settle_ms);
        }
    }
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestScrollSyncWebEngine)
#include "test_scroll_sync_webengine.moc"
