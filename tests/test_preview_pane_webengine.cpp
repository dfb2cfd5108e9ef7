// The web preview pane: a page goes into the loaded one in place while it
// can, and loads whole when it cannot; the view goes first when it closes.
#include "page_evaluate.h"
#include "services/vendor_assets.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

using namespace tavrin;
using tavrin::testing::page_shows;

namespace {

// The first page of a run starts the web engine's helper process, which takes
// a while on a busy machine; every wait ends as soon as its condition holds.
constexpr int page_ms = 60000;

} // namespace

class TestPreviewPaneWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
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

    // The view leaves its tab as the sub-window goes, which makes the
    // editor's tab current: nothing asks the preview being destroyed for a
    // page.
    void closing_with_the_preview_in_sight() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cierre.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Cierre\n");
        file.close();

        auto editor = std::make_unique<EditorSubWindow>(path);
        editor->show();
        editor->tabs()->setCurrentIndex(1);
        QPointer<QWidget> view = editor->preview();
        editor.reset();
        QVERIFY(view.isNull());
    }
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestPreviewPaneWebEngine)
#include "test_preview_pane_webengine.moc"
