// The web engine module: its probe, where it is found, and its preview and PDF page.
#include "test_main.h"
#include "ui/webengine_helpers.h"
#include "webengine/module_abi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

using namespace tavrin;

namespace {

// The first page of a run starts Qt WebEngine's helper process, which takes a
// while on a busy machine; the waits end as soon as the signal comes.
constexpr int first_page_ms = 60000;

// The page width and height, in points, of every page of a PDF file.
QList<QSizeF> media_boxes(const QByteArray& pdf) {
    // Built once and shared by later calls. It takes only a box written out as four plain numbers
    // in readable text, so a box it cannot read is left out of the result rather than reported.
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])"));
    QList<QSizeF> sizes;
    // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset the
    // conversion.
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto match = it.next();
        // The four numbers are two opposite corners, so the size is a difference: [0 0 595 842]
        // gives 595 x 842, and [10 10 605 852] gives the same.
        sizes.append(QSizeF(match.captured(3).toDouble() - match.captured(1).toDouble(),
                            match.captured(4).toDouble() - match.captured(2).toDouble()));
    }
    return sizes;
}

// Gives back the path, so a data row can write a file and use it in one step; an empty string
// means the file could not be opened or took fewer bytes than given. Existing contents are
// replaced, and the file is closed by the time the caller has the path.
QString write_file(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return {};
    }
    return path;
}

} // namespace

// Tests share one temporary directory and the web engine flag of the process, so a test that
// changes the flag must put it back before it can return. A slot ending in _data supplies the rows
// for the slot of the same name. Pages load and print while the event loop runs, so results are
// read only after a signal or a polled answer.
class TestWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void probe_answers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("available");
        // Text the reason must contain; the reason must be empty when this is.
        QTest::addColumn<QString>("in_reason");

        // The directory is missing too; the reason must still name the whole path.
        const QString missing = dir_.filePath(QStringLiteral("nada/libnada.so"));
        QTest::newRow("missing file") << missing << false << missing;

        const QString text = write_file(dir_.filePath(QStringLiteral("libtexto.so")), "no ELF");
        QTest::newRow("not a library") << text << false << text;

        // Loads fine (it is already in the process) but has no entry points.
        const QString core = QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                             QStringLiteral("/libQt6Core.so.%1").arg(QT_VERSION_MAJOR);
        // The expected text is the symbol's name, which tells a failed lookup from a failed load.
        QTest::newRow("library without the entry points")
            << core << false << QString::fromLatin1(webengine_module::prepare_symbol);

        QTest::newRow("the module") << default_webengine_module_path() << true << QString();
    }

    void probe_answers() {
        QFETCH(QString, path);
        QFETCH(bool, available);
        QFETCH(QString, in_reason);
        // An empty path means write_file failed while the rows were built, so the row would not
        // test the file it is named for.
        QVERIFY(!path.isEmpty());
        const WebEngineAvailability result = detect_webengine(path);
        QCOMPARE(result.available, available);
        // Every string contains the empty string, so a success row needs an exact comparison to
        // prove that no reason was given.
        if (in_reason.isEmpty()) {
            QCOMPARE(result.reason, QString());
        } else {
            QVERIFY2(result.reason.contains(in_reason), qPrintable(result.reason));
        }
        // A failed probe leaves the module of program start usable.
        QVERIFY(webengine_flag());
        QVERIFY(detect_webengine().available);
    }

    void module_path_by_layout() {
        // Test programs run from the build tree, beside the module built there.
        const QString built = default_webengine_module_path();
        QVERIFY2(QFileInfo(built).isFile(), qPrintable(built));
        QVERIFY(QFileInfo(built).isAbsolute());
        // Both the program's own directory and an empty one must lead to the module of the build
        // tree.
        QCOMPARE(webengine_module_path(QCoreApplication::applicationDirPath()), built);
        QCOMPARE(webengine_module_path(QString()), built);

        // An installed program (<prefix>/bin beside <prefix>/share/tavrin)
        // takes the module installed under its own prefix.
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/tavrin")));
        // Only directories were made under the prefix, no module file, so the path has to follow
        // from the layout and not from finding the module.
        const QString installed = webengine_module_path(prefix.filePath(QStringLiteral("bin")));
        // The slash keeps a sibling such as /tmp/ab2 from passing as a path below /tmp/ab.
        QVERIFY2(installed.startsWith(prefix.path() + QLatin1Char('/')), qPrintable(installed));
        QVERIFY2(installed.endsWith(QStringLiteral("/tavrin/") + QFileInfo(built).fileName()),
                 qPrintable(installed));
        QVERIFY(!installed.contains(QStringLiteral("..")));
    }

    void factories_follow_the_flag() {
        QWidget host;
        QObject owner;
        set_webengine_flag(false);
        // The results are kept and checked only once the flag is back on. A failing QVERIFY
        // returns at once, and checking here would leave the flag off for the tests that follow.
        const bool preview_absent = create_web_preview(&host) == nullptr;
        const bool page_absent = create_web_pdf_page(&owner) == nullptr;
        set_webengine_flag(true);
        QVERIFY(preview_absent);
        QVERIFY(page_absent);
        QVERIFY(create_web_preview(&host) != nullptr);
        QVERIFY(create_web_pdf_page(&owner) != nullptr);
    }

    void preview_loads_pages_and_runs_scripts() {
        // A picture beside the document: the base URL must resolve it.
        QImage picture(7, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir_.filePath(QStringLiteral("dibujo.png"))));
        // The closing slash marks the URL as a directory. Without it, dibujo.png would resolve
        // beside the directory and the picture would not be found.
        const QUrl base = QUrl::fromLocalFile(dir_.path() + QLatin1Char('/'));

        QWidget host;
        WebPreview* preview = create_web_preview(&host);
        QVERIFY(preview != nullptr);
        QWidget* view = preview->widget();
        QVERIFY(view != nullptr);
        // The class is checked by name at run time, so the test needs no declaration of it.
        QVERIFY(view->inherits("QWebEngineView"));
        QCOMPARE(view->parentWidget(), &host);

        // Connected by signature text, which is resolved at run time; isValid() below catches a
        // signal that does not exist. The spy must be in place before set_page, or an early signal
        // would be missed.
        QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
        QVERIFY(loaded.isValid());
        preview->set_page(QStringLiteral("<html><head><title>Vista</title></head><body>"
                                         "<p>Canción</p><img src='dibujo.png'></body></html>"),
                          base);
        QVERIFY(loaded.wait(first_page_ms));
        QCOMPARE(loaded.takeFirst().at(0).toBool(), true);
        QCOMPARE(view->property("title").toString(), QStringLiteral("Vista"));

        QVariantList answers;
        // The answer comes through the callback, possibly after the call has returned. The indexes
        // used below rely on answers arriving in the order of the questions.
        const auto ask = [&](const QString& script) {
            preview->evaluate_script(script, [&answers](const QVariant& v) { answers.append(v); });
        };
        ask(QStringLiteral("document.baseURI"));
        ask(QStringLiteral("document.images[0].naturalWidth"));
        ask(QStringLiteral("document.body.innerText.trim()"));
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(answers.at(0).toString(), base.toString());
        // The picture saved above is 7 pixels wide; one that failed to load would report 0.
        QCOMPARE(answers.at(1).toInt(), 7);
        QCOMPARE(answers.at(2).toString(), QStringLiteral("Canción"));

        // run_script asks for no answer; its effect shows in the view.
        preview->run_script(QStringLiteral("document.title = 'Cambiado';"));
        QTRY_COMPARE(view->property("title").toString(), QStringLiteral("Cambiado"));

        // A second page replaces the first.
        preview->set_page(QStringLiteral("<html><head><title>Otra</title></head></html>"), base);
        QVERIFY(loaded.wait(first_page_ms));
        QCOMPARE(view->property("title").toString(), QStringLiteral("Otra"));
    }

    // A view whose preview is never shown makes no page, and with it starts
    // nothing of the web engine; once it shows pages, the earlier ones do not
    // pile up in its history, whether set as text or through a file.
    void preview_makes_one_page_when_used_and_keeps_no_old_ones_data() {
        QTest::addColumn<qsizetype>("body_characters");
        QTest::newRow("pages set as text") << qsizetype(100);
        // Far past what the engine takes as text.
        QTest::newRow("pages loaded from a file") << qsizetype(1000000);
    }

    void preview_makes_one_page_when_used_and_keeps_no_old_ones() {
        QFETCH(qsizetype, body_characters);
        const QUrl base = QUrl::fromLocalFile(dir_.path() + QLatin1Char('/'));
        QWidget host;
        WebPreview* preview = create_web_preview(&host);
        QWidget* view = preview->widget();
        // Counts the page objects at any depth below the view, again by class name.
        const auto pages = [view] {
            int count = 0;
            for (const QObject* child : view->findChildren<QObject*>()) {
                count += child->inherits("QWebEnginePage") ? 1 : 0;
            }
            return count;
        };
        // Before the first set_page, asking for the position must give the origin and running a
        // script must do nothing, both without creating a page.
        QCOMPARE(preview->scroll_position(), QPointF());
        preview->run_script(QStringLiteral("document.title = 'nada';"));
        QCOMPARE(pages(), 0);

        QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
        // Each é takes two bytes in UTF-8 and six characters when percent-encoded, so the long row
        // grows from 1,000,000 characters to about 6,000,000.
        const QString body(body_characters, QChar(u'é'));
        for (int i = 1; i <= 4; ++i) {
            preview->set_page(QStringLiteral("<html><body><p>Página %1</p><p>%2</p></body></html>")
                                  .arg(i)
                                  .arg(body),
                              base);
            QVERIFY(loaded.wait(first_page_ms));
            QVERIFY(loaded.takeFirst().at(0).toBool());
        }
        QCOMPARE(pages(), 1);
        QVariantList answers;
        // One script returns both values as a list, so they describe the same moment.
        preview->evaluate_script(
            QStringLiteral("[history.length, document.body.innerText.indexOf('Página 4') >= 0]"),
            [&answers](const QVariant& v) { answers = v.toList(); });
        QTRY_COMPARE(answers.size(), 2);
        // Four pages were set, so a history that kept them all would hold at least 4 entries.
        QVERIFY2(answers.at(0).toInt() <= 2, qPrintable(answers.at(0).toString()));
        QVERIFY(answers.at(1).toBool());
    }

    void pdf_page_prints_data() {
        QTest::addColumn<bool>("default_layout");
        QTest::addColumn<QPageLayout>("layout");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QSizeF>("page_points");

        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        // A5 is about 420 x 595 points upright, so landscape gives 595 x 420. The margins move the
        // content and leave the page size alone.
        const QPageLayout a5_landscape(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        // The layout in this row is never passed on; the test calls the overload without one.
        QTest::newRow("default layout is A4 portrait") << true << a4 << true << QSizeF(595, 842);
        QTest::newRow("the layout given is used")
            << false << a5_landscape << true << QSizeF(595, 420);
        // The size stays empty because the test returns before it looks at any page.
        QTest::newRow("unwritable path reports failure") << false << a4 << false << QSizeF();
    }

    void pdf_page_prints() {
        QFETCH(bool, default_layout);
        QFETCH(QPageLayout, layout);
        QFETCH(bool, writable);
        QFETCH(QSizeF, page_points);

        QString path = dir_.filePath(QStringLiteral("salida.pdf"));
        // Rows share this file name, and a file left by an earlier row could make a failed print
        // look like a good one.
        QFile::remove(path);
        if (!writable) {
            // A path below a regular file cannot be written, even by root.
            const QString blocker = write_file(dir_.filePath(QStringLiteral("bloqueo")), "x");
            QVERIFY(!blocker.isEmpty());
            path = blocker + QStringLiteral("/salida.pdf");
        }

        QObject owner;
        WebPdfPage* page = create_web_pdf_page(&owner);
        QVERIFY(page != nullptr);
        QCOMPARE(page->parent(), &owner);
        // Both spies are set before the page is, and printing waits for the load to finish, so the
        // PDF holds the finished document.
        QSignalSpy loaded(page, &WebPdfPage::load_finished);
        QSignalSpy printed(page, &WebPdfPage::pdf_printing_finished);

        page->set_page(QStringLiteral("<html><body><h1>Informe</h1><p>Página de prueba.</p>"
                                      "</body></html>"),
                       QUrl::fromLocalFile(dir_.path() + QLatin1Char('/')));
        QVERIFY(loaded.wait(first_page_ms));
        QCOMPARE(loaded.takeFirst().at(0).toBool(), true);

        if (default_layout) {
            page->print_to_pdf(path);
        } else {
            page->print_to_pdf(path, layout);
        }
        QVERIFY(printed.wait(first_page_ms));
        const QList<QVariant> finished = printed.takeFirst();
        QCOMPARE(finished.at(0).toString(), path);
        QCOMPARE(finished.at(1).toBool(), writable);

        QFile pdf(path);
        // Besides reporting failure, the print must leave no file at the path.
        if (!writable) {
            QVERIFY(!pdf.exists());
            return;
        }
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        const QList<QSizeF> pages = media_boxes(bytes);
        // With no boxes found, the loop below would check nothing and still pass.
        QVERIFY(!pages.isEmpty());
        for (const QSizeF& size : pages) {
            // The tolerance absorbs rounding, as A4 is really about 595.28 x 841.89 points. It is
            // far too small to let A4 portrait pass for A5 landscape, whose heights are 842 and
            // 420.
            QVERIFY2(qAbs(size.width() - page_points.width()) < 1.5 &&
                         qAbs(size.height() - page_points.height()) < 1.5,
                     qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        }
    }

private:
    // Lives as long as the test object and is removed with it. Files stay from one test to the
    // next, so names must not clash.
    QTemporaryDir dir_;
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestWebEngine)

#include "test_webengine.moc"
