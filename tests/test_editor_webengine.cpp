// The editor sub-window when the web engine is in the process.
#include "services/settings.h"
#include "services/vendor_assets.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

using namespace tavrin;

namespace {

// The first page of a run starts the web engine's helper process, which takes
// a while on a busy machine; every wait ends as soon as its condition holds.
constexpr int page_ms = 60000;
// Once a page has loaded its scripts answer soon, if slower on a loaded machine.
constexpr int settle_ms = tavrin::testing::outcome_ms;

// The value of a script in the page.
QVariant evaluate(WebPreview* page, const QString& script) {
    std::optional<QVariant> result;
    page->evaluate_script(script, [&result](const QVariant& value) { result = value; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), settle_ms); }();
    return result.value_or(QVariant());
}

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

// Whether the page's body holds the text. Not innerText: the preview lets the
// engine skip laying out blocks far off screen, and innerText leaves out
// what is not laid out.
bool page_shows(WebPreview* page, const QString& text) {
    return evaluate(page, QStringLiteral("document.body?document.body.textContent:''"))
        .toString()
        .contains(text);
}

} // namespace

class TestEditorWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preview_is_a_web_view() {
        QVERIFY(webengine_flag());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("web.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Hola\n");
        file.close();

        EditorSubWindow editor(path);
        editor.show();
        QWidget* preview = editor.preview();
        QVERIFY(preview->inherits("QWebEngineView"));
        QCOMPARE(editor.tabs()->widget(1), preview);

        // The web view moves into the split view and back like any widget.
        editor.toggle_split_view(true);
        QCOMPARE(qobject_cast<QSplitter*>(editor.stack()->currentWidget())->widget(1), preview);
        editor.toggle_split_view(false);
        QCOMPARE(editor.tabs()->widget(1), preview);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("# Hola\n"));
    }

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
            page->run_script(QStringLiteral(
                "var d=document.createElement('div');d.style.height='3000px';"
                "document.body.appendChild(d);"));
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(page_ratio(page) - 0.5) < 0.01, settle_ms);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(page_y(page), 700.0, settle_ms);
        }
    }

    void preview_update_falls_back_to_a_full_load_data() {
        QTest::addColumn<QString>("before_edit");
        QTest::addColumn<int>("loads");
        QTest::newRow("an edit: updated in place") << QString() << 1;
        QTest::newRow("the libraries arrived in the cache: loaded whole") << "cache" << 2;
        QTest::newRow("a page the script cannot update: loaded whole") << "broken" << 2;
    }

    // A page goes into the loaded one only while that one is the document's
    // page with the same head; otherwise it loads whole, and the edits after
    // that go in place again.
    void preview_update_falls_back_to_a_full_load() {
        QFETCH(QString, before_edit);
        QFETCH(int, loads);
        QSettings().clear();
        QDir(vendor_dir()).removeRecursively();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cambios.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Uno\n\nPrimer párrafo con $x^2$.\n");
        file.close();

        EditorSubWindow editor(path);
        editor.resize(1000, 600);
        editor.show();
        WebPreview* page = editor.web_preview();
        QSignalSpy loaded(editor.preview(), SIGNAL(loadFinished(bool)));
        editor.toggle_split_view(true);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, page_ms);
        QVERIFY(page_shows(page, QStringLiteral("Primer párrafo")));

        if (before_edit == QLatin1String("cache")) {
            for (const VendorAsset& asset : vendor_assets()) {
                const QString cached =
                    vendor_dir() + QLatin1Char('/') + QString::fromLatin1(asset.cache_file);
                QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
                QFile stand_in(cached);
                QVERIFY(stand_in.open(QIODevice::WriteOnly));
                stand_in.write("/* */\n");
            }
        } else if (before_edit == QLatin1String("broken")) {
            page->run_script(QStringLiteral("document.createElement = null;"));
        }
        QTextCursor end(editor.editor()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("Segundo."));
        QTRY_VERIFY_WITH_TIMEOUT(page_shows(page, QStringLiteral("Segundo.")), page_ms);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), loads, page_ms);
        QVERIFY(loaded.at(loads - 1).at(0).toBool());

        end.insertText(QStringLiteral(" Tercero."));
        QTRY_VERIFY_WITH_TIMEOUT(page_shows(page, QStringLiteral("Tercero.")), page_ms);
        QCOMPARE(loaded.size(), loads);
        QDir(vendor_dir()).removeRecursively();
    }
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestEditorWebEngine)
#include "test_editor_webengine.moc"
