// The workspace export through the web engine: real PDFs, the engine choice
// on a machine that has the web engine, diagrams drawn before printing, a
// page over setHtml's limit, and closing the dialog mid-export.
#include "export_reading.h"
#include "page_evaluate.h"
#include "scripted_dialogs.h"
#include "services/directory_page.h"
#include "services/directory_render.h"
#include "services/markdown_renderer.h"
#include "services/settings.h"
#include "services/vendor_assets.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/export_dialog.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::evaluate;
using tavrin::testing::pdf_image_count;
using tavrin::testing::pdf_text;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Two minutes, as an upper bound on a single wait for an export or a print job. The waits end as
// soon as their condition holds, so the length costs time only when an export hangs.
constexpr int export_ms = 120000;

// Builds the answer for the box at the end of an export: it copies the box's texts out while the
// dialog still exists, then answers Rejected. The list is captured by reference, so it has to
// outlive the handler. A dialog that is not a QMessageBox leaves the list as it was, and the
// caller's comparison then fails on an empty list.
std::function<int(QDialog&)> prompt(QStringList& seen) {
    return [&seen](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            // Assigned, not appended: the list holds the main text and then the informative text,
            // which is the pair the tests compare with "PDF generado" and the output path.
            seen = {box->text(), box->informativeText()};
        }
        return int(QDialog::Rejected);
    };
}

// Settings are stored outside the dialog, so this has to run before the export starts. The tests
// look for these texts with their placeholders filled in: "Cabecera {title}" becomes "Cabecera
// Exportación de directorio", and "{page}/{pages}" becomes "1/4" on the first of four pages.
void save_settings(const QString& engine) {
    SettingsService settings;
    settings.save_pdf_engine(engine);
    settings.save_pdf_structure({true, true, true, true});
    settings.save_pdf_header_footer({true, true, QStringLiteral("Cabecera {title}"),
                                     QStringLiteral("{date}"), QStringLiteral("Pie"),
                                     QStringLiteral("{page}/{pages}"), true});
}

// Hidden files are listed too, so that a leftover temporary file with a leading dot fails the
// comparison. Folders are left out, and QDir sorts by name by default, so the expected lists are
// written in that order.
QStringList root_entries(const QString& root) {
    return QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs a PDF export of the dialog's list and waits for its end; the prompt's
// text and path, or nothing when none came.
QStringList export_pdf(ExportDirectoryDialog& dialog, const QString& output) {
    // The answers are queued before the click, in the order in which the export asks for them: the
    // output path, then the box at the end.
    ScriptedDialogs dialogs;
    QStringList seen;
    dialogs.answer_file(output).answer_dialog(prompt(seen));
    dialog.btn_export_pdf()->click();
    // The wait keeps the event loop turning, which the web engine needs to get on with its work.
    // On a timeout the returned text cannot equal the expected pair, so the caller's QCOMPARE
    // fails and shows the reason. QVERIFY would not do here, as it returns without a value.
    if (!QTest::qWaitFor([&dialog] { return !dialog.is_busy(); }, export_ms)) {
        return {QStringLiteral("still busy")};
    }
    return seen;
}

} // namespace

// init() empties the library cache but leaves the settings alone, so each test that exports
// through the dialog saves its own engine and structure first. Otherwise it would run with what
// the test before it stored.
class TestExportDialogWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function and again before every data row.
    void init() {
        // Libraries from the CDN never load here; an empty cache keeps the
        // page from waiting on the network except where a test fills it.
        QDir(vendor_dir()).removeRecursively();
    }

    // Web engine: the files in the list's order, the header and footer
    // stamped with page numbers as the native engine paints them, and the
    // picture of a subfolder.
    void web_engine_pdf() {
        save_settings(QStringLiteral("auto"));
        QTemporaryDir root;
        write_bytes(root.filePath("a.md"), "# Alfa\n\nUno.\n");
        write_bytes(root.filePath("docs/b.md"), "# Beta\n\n![foto](img/p.png)\n");
        write_bytes(root.filePath("c.md"), "# Gamma\n\nTres.\n");
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // QImage::save does not create folders, so the picture's folder has to exist before it is
        // saved.
        QDir().mkpath(root.filePath("docs/img"));
        QVERIFY(picture.save(root.filePath("docs/img/p.png")));

        ExportDirectoryDialog dialog(
            nullptr, root.path(),
            {root.filePath("a.md"), root.filePath("docs/b.md"), root.filePath("c.md")});
        // Brings c.md from the third place to the first, one step a click: a, b, c becomes a, c, b
        // and then c, a, b. The row has to stay selected after the first move for the second click
        // to move it on.
        dialog.list()->item(2)->setSelected(true);
        dialog.btn_up()->click();
        dialog.btn_up()->click();
        const QString output = root.filePath("directorio.pdf");
        QCOMPARE(export_pdf(dialog, output), (QStringList{"PDF generado", output}));
        // A finished export closes the dialog as accepted, although the box at the end was
        // answered Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QString text = pdf_text(output);
        // indexOf gives -1 for a missing word, so index > 0 together with the chain of comparisons
        // also proves that all four words are there. The order is that of their first appearance:
        // Gamma before Alfa before Beta, as the list was rearranged.
        const qsizetype index = text.indexOf("Índice");
        const qsizetype gamma = text.indexOf("Gamma");
        const qsizetype alfa = text.indexOf("Alfa");
        const qsizetype beta = text.indexOf("Beta");
        QVERIFY2(index > 0 && index < gamma && gamma < alfa && alfa < beta, qPrintable(text));
        QVERIFY2(text.contains("Cabecera Exportación de directorio") && text.contains("Pie"),
                 qPrintable(text));
        // The extracted text holds one form feed per page, so counting them counts the pages. The
        // header must then occur once per page, and every number from 1/N to N/N must be found.
        const int pages = static_cast<int>(text.count(QLatin1Char('\f')));
        QCOMPARE(text.count("Cabecera Exportación de directorio"), pages);
        for (int page = 1; page <= pages; ++page) {
            QVERIFY2(text.contains(QStringLiteral("%1/%2").arg(page).arg(pages)), qPrintable(text));
        }
        // The path img/p.png is relative to docs/, where b.md lies. One image in the PDF shows
        // that it was resolved against the file's own folder and not against the root.
        QCOMPARE(pdf_image_count(output), 1);
        // Nothing but the sources and the PDF may remain in the root; docs is a folder and so not
        // listed.
        QCOMPARE(root_entries(root.path()), (QStringList{"a.md", "c.md", "directorio.pdf"}));
    }

    // "printer" on a machine with the web engine: the native engine paints
    // the header and footer, with page numbers.
    void printer_engine_paints_its_own_bands() {
        save_settings(QStringLiteral("printer"));
        QTemporaryDir root;
        write_bytes(root.filePath("a.md"), "# Alfa\n");
        write_bytes(root.filePath("b.md"), "# Beta\n");
        ExportDirectoryDialog dialog(nullptr, root.path(),
                                     {root.filePath("a.md"), root.filePath("b.md")});
        const QString output = root.filePath("directorio.pdf");
        QCOMPARE(export_pdf(dialog, output), (QStringList{"PDF generado", output}));
        const QString text = pdf_text(output);
        QVERIFY2(text.contains("Cabecera Exportación de directorio"), qPrintable(text));
        // The page number follows the footer's left text with any amount of white space between
        // them, hence the expression. With all structure options on, the two short files give four
        // pages.
        QVERIFY2(text.contains(QRegularExpression("Pie\\s+1/4")), qPrintable(text));
        QCOMPARE(text.count("Cabecera Exportación de directorio"), 4);
    }

    // With the real libraries, the diagram is drawn in the combined page
    // before printing, and the PDF holds its labels.
    void mermaid_diagram_is_drawn() {
        const QString mirror = QStringLiteral(TAVRIN_TEST_ASSETS_DIR);
        for (const VendorAsset& asset : vendor_assets()) {
            // QFileInfo::size() is 0 for a missing file as well as for an empty one, so one check
            // covers both, and the test is skipped instead of failing on a machine without the
            // libraries.
            const QString from = mirror + QString::fromLatin1(asset.cdn_path);
            if (QFileInfo(from).size() == 0) {
                QSKIP("The real page libraries are missing; scripts/fetch-test-assets puts them "
                      "there, with npm and the npm registry.");
            }
            const QString to =
                vendor_dir() + QLatin1Char('/') + QString::fromLatin1(asset.cache_file);
            // The folder is made first, as QFile::copy does not create it. The copy also refuses
            // to overwrite, but init() has just removed the cache, so no earlier file is in its
            // way.
            QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
            QVERIFY2(QFile::copy(from, to), qPrintable(to));
        }
        save_settings(QStringLiteral("webengine"));
        QTemporaryDir root;
        write_bytes(root.filePath("diagrama.md"),
                    "# Diagrama\n\n```mermaid\ngraph TD\n  A[Inicio] --> B[Final]\n```\n\n"
                    "$$\\int_0^1 x\\,dx$$\n");

        // The page as the export builds it, looked at in the web engine.
        MarkdownRenderer renderer;
        const std::vector<DirectoryEntry> entries{
            render_directory_file(renderer, root.path(), root.filePath("diagrama.md"))};
        const QString page = build_directory_pdf_page(
            entries,
            {root.path(), QStringLiteral("light"), true, true, QStringLiteral("2025-03-07 14:05"),
             asset_urls()},
            {12.0, 12.0, 12.0, 12.0}, SettingsService().load_pdf_header_footer(), true);
        QWidget host;
        WebPreview* preview = create_web_preview(&host);
        QVERIFY(preview != nullptr);
        // The spy is set up before set_page(), or a quick load could finish unseen. Giving the
        // signal by name lets the test watch the view through a plain widget pointer, with no web
        // engine header here.
        QSignalSpy loaded(preview->widget(), SIGNAL(loadFinished(bool)));
        preview->set_page(page, QUrl::fromLocalFile(root.path() + QLatin1Char('/')));
        QVERIFY(loaded.wait(30000));
        // loadFinished only says that the page has loaded. Mermaid draws from a script that may
        // still be at work then, so the page is polled until exactly one diagram is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(preview, QStringLiteral("document.querySelectorAll('.mermaid svg').length"))
                    .toInt() == 1,
            30000);
        // The label is read from inside the drawn svg, so it cannot come from the diagram's source
        // text.
        QVERIFY(evaluate(preview, QStringLiteral("document.querySelector('.mermaid svg')"
                                                 ".textContent"))
                    .toString()
                    .contains(QStringLiteral("Inicio")));

        ExportDirectoryDialog dialog(nullptr, root.path(), {root.filePath("diagrama.md")});
        const QString output = root.filePath("directorio.pdf");
        QCOMPARE(export_pdf(dialog, output), (QStringList{"PDF generado", output}));
        const QString text = pdf_text(output);
        QVERIFY2(text.contains("Inicio") && text.contains("Final"), qPrintable(text));
        // "graph TD" opens the diagram's source; finding it in the PDF would mean that the block
        // was printed as text and not as a drawing.
        QVERIFY2(!text.contains("graph TD"), qPrintable(text));
        // Kept for a look at the pages when asked to.
        if (qEnvironmentVariableIsSet("TAVRIN_KEEP_PDF")) {
            // QFile::copy leaves an existing file alone, so remove the last copy to get a new one.
            QFile::copy(output, qEnvironmentVariable("TAVRIN_KEEP_PDF"));
        }
    }

    // A workspace of some size gives a page well over setHtml's 2 MB. Most of
    // it sits in comments, so that the printer has few pages to make.
    void page_over_three_megabytes() {
        save_settings(QStringLiteral("webengine"));
        // Has to come after save_settings(), which turns all four options on.
        SettingsService().save_pdf_structure({false, false, false, false});
        QTemporaryDir root;
        QStringList files;
        qint64 bytes = 0;
        for (int i = 0; i < 12; ++i) {
            files << root.filePath(QStringLiteral("f%1.md").arg(i, 2, 10, QLatin1Char('0')));
            // "relleno " is 8 bytes, so each file holds a little over 272,000 bytes and twelve
            // hold over 3,264,000, above the 3,145,728 that the check after the loop asks for.
            // Fewer repeats or files would soon fall below it.
            const QByteArray text = QStringLiteral("# Sección %1\n\n").arg(i).toUtf8() + "<!--\n" +
                                    QByteArray("relleno ").repeated(34000) + "\n-->\n";
            write_bytes(files.last(), text);
            bytes += text.size();
        }
        QVERIFY(bytes > 3 * 1024 * 1024);
        ExportDirectoryDialog dialog(nullptr, root.path(), files);
        const QString output = root.filePath("directorio.pdf");
        QCOMPARE(export_pdf(dialog, output), (QStringList{"PDF generado", output}));
        const QString text = pdf_text(output);
        // The first and the last section show that the page arrived whole, not cut at some limit.
        // The filler stands only inside comments and must not be printed.
        QVERIFY2(text.contains("Sección 0") && text.contains("Sección 11"), qPrintable(text));
        QVERIFY(!text.contains("relleno"));
    }

    // Closing or destroying the dialog while the web engine works: no box
    // later, no file, no crash.
    // The workspace's page printed in pieces and joined reads as the page
    // printed whole: the same pages and text, and index links that lead to
    // the same places.
    void pieces_print_as_the_whole() {
        QTemporaryDir root;
        const QStringList names{"a.md", "docs/b.md", "c.md"};
        QStringList files;
        for (const QString& name : names) {
            // Each file gets 6,800 characters of running text (400 times 17) and an outside link,
            // so the comparison covers paragraphs and links, not just headings.
            write_bytes(root.filePath(name), "# " + name.toUtf8() + "\n\n" +
                                                 QByteArray("Texto de prueba. ").repeated(400) +
                                                 "\n\n[enlace](https://example.org)\n");
            files << root.filePath(name);
        }
        MarkdownRenderer renderer;
        std::vector<DirectoryEntry> entries;
        for (const QString& file : files) {
            entries.push_back(render_directory_file(renderer, root.path(), file));
        }
        // The date is a fixed string. With the current time the two prints could differ in their
        // text and the comparison at the end would fail by chance.
        const DirectoryPageSettings page{
            root.path(), QStringLiteral("light"), true, true, QStringLiteral("2025-03-07 14:05"),
            asset_urls()};
        const PdfHeaderFooter boxes{true,
                                    true,
                                    QStringLiteral("{title}"),
                                    QStringLiteral("{date}"),
                                    QStringLiteral("{path}"),
                                    QStringLiteral("{page}"),
                                    true};
        const PdfMargins margins{12.0, 12.0, 12.0, 12.0};
        // With 1 as the last argument, the three files come out as three pieces, so the joined PDF
        // really is put together from several prints.
        const QStringList pieces = build_directory_pdf_pieces(entries, page, margins, boxes, 1);
        QCOMPARE(pieces.size(), 3);

        // The slash at the end marks the root as a folder. Without it, relative addresses in the
        // page would resolve against the root's parent.
        const QUrl base = QUrl::fromLocalFile(root.path() + QLatin1Char('/'));
        // The PDFs get a folder of their own, so that its listing shows the two results and any
        // temporary file left by the joining.
        QTemporaryDir out;
        const auto print = [&](const QStringList& html, const QString& path) {
            WebPdfJob* job = WebPdfJob::start(html, base, path, true, nullptr);
            QVERIFY(job != nullptr);
            // The job reports through the event loop, after start() has returned, so a spy
            // attached here still catches the signal.
            QSignalSpy finished(job, &WebPdfJob::finished);
            QVERIFY(finished.wait(export_ms));
            QCOMPARE(finished.first().first().value<WebPdfJob::Outcome>(),
                     WebPdfJob::Outcome::printed);
        };
        const QString whole = out.filePath("whole.pdf");
        const QString joined = out.filePath("joined.pdf");
        print({build_directory_pdf_page(entries, page, margins, boxes, true)}, whole);
        print(pieces, joined);
        QCOMPARE(root_entries(out.path()), (QStringList{"joined.pdf", "whole.pdf"}));

        // Both output streams are returned together, so that an error message of pdfinfo reaches
        // the text of a failed check.
        const auto info = [](const QStringList& arguments) {
            QProcess process;
            process.start(QStringLiteral("pdfinfo"), arguments);
            process.waitForFinished(60000);
            return QString::fromUtf8(process.readAllStandardOutput() +
                                     process.readAllStandardError());
        };
        const QString whole_info = info({whole});
        // Takes the whole "Pages:" entry, spacing included, to look for it unchanged in the joined
        // file's output. The check for an empty match matters: every string contains the empty
        // string, so without it the next comparison would pass even if pdfinfo had not run.
        const QString pages =
            QRegularExpression(QStringLiteral("Pages:\\s+\\d+")).match(whole_info).captured();
        QVERIFY2(!pages.isEmpty(), qPrintable(whole_info));
        QVERIFY2(info({joined}).contains(pages), qPrintable(info({joined})));
        // pdfinfo -dests lists the named destinations with their page and position, so equal
        // output means that links lead to the same places in both files. The three files have one
        // destination each whose name begins with "file-".
        const QString places = info({"-dests", joined});
        QCOMPARE(places, info({"-dests", whole}));
        QCOMPARE(places.count("\"file-"), 3);
        QCOMPARE(pdf_text(joined), pdf_text(whole));
        // Every index entry is a link to its file's place.
        const QByteArray bytes = read_bytes(joined);
        // Searches the raw bytes of the PDF, so it relies on link entries being written
        // uncompressed, each at the end of a line. The newline in the pattern keeps an anchor from
        // matching a longer one that begins the same way.
        for (const QString& anchor : unique_anchors(names)) {
            QCOMPARE(bytes.count(QByteArray("/Dest /" + anchor.toUtf8() + '\n')), 1);
        }
    }

    void closing_mid_export_data() {
        QTest::addColumn<bool>("destroy");
        // "closed" rejects the dialog and keeps the object alive; "destroyed" deletes it with the
        // export still under way.
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }

    void closing_mid_export() {
        QFETCH(bool, destroy);
        save_settings(QStringLiteral("webengine"));
        QTemporaryDir root;
        // About 300,000 bytes of text give the web engine enough to do that the job is still there
        // when the dialog goes.
        write_bytes(root.filePath("a.md"), "# Alfa\n\n" + QByteArray("texto ").repeated(50000));
        write_bytes(root.filePath("old.pdf"), "earlier export");
        // Held by pointer so that the test can destroy the dialog in the middle of the export.
        auto dialog = std::make_unique<ExportDirectoryDialog>(nullptr, root.path(),
                                                              QStringList{root.filePath("a.md")});
        dialog->show();
        ScriptedDialogs dialogs;
        // Only the file dialog gets an answer, as no box is expected after it. The path is that of
        // an existing file, to show that an export cut short does not touch it.
        dialogs.answer_file(root.filePath("old.pdf"));
        dialog->btn_export_pdf()->click();
        // The job is a child of the dialog and may appear some time after the click, hence the
        // wait. The QPointer turns null when the job is deleted, which is how its end is seen
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChildren<WebPdfJob*>().isEmpty(), 30000);
        QPointer<WebPdfJob> job = dialog->findChildren<WebPdfJob*>().first();
        if (destroy) {
            dialog.reset();
        } else {
            dialog->reject();
            // Rejecting must end the busy state at once, without waiting for the job to go.
            QVERIFY(!dialog->is_busy());
        }
        QTRY_VERIFY(job.isNull());
        // The one dialog asked for is the file dialog; a second would be a box about an export
        // that the user has already left.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(root_entries(root.path()), (QStringList{"a.md", "old.pdf"}));
        QCOMPARE(read_bytes(root.filePath("old.pdf")), QByteArray("earlier export"));
    }
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestExportDialogWebEngine)
#include "test_export_dialog_webengine.moc"
