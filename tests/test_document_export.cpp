// The export of one document without a window: the pages and the native
// request made of its text and settings, and the outcome boxes and busy
// pointer that the workspace export shares.
#include "scripted_dialogs.h"
#include "services/document_export.h"
#include "services/markdown_renderer.h"
#include "services/print_layout.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/export_outcome.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

using namespace tavrin;
using tavrin::testing::ScriptedDialogs;

namespace {

// A fixed text instead of the clock, so that pages built separately can be compared character by
// character.
const QString date = QStringLiteral("2025-03-07 14:05");

// Each asset has a name of its own, so two of them swapped in a page would show up in the
// comparison.
const AssetUrls assets{QStringLiteral("k.css"), QStringLiteral("k.js"), QStringLiteral("ar.js"),
                       QStringLiteral("h.css"), QStringLiteral("h.js"), QStringLiteral("m.js")};

// The element that ends a page in the PDF's HTML. The tests search for it literally, so it has to
// match the exporter's markup exactly.
const QString page_break = QStringLiteral("<div class='pagebreak'></div>");

// Builds settings in which no two margins and no two band texts are equal, so a value that lands
// in the wrong field is noticed. Margins are in the order left, top, right, bottom; the texts are
// header left, header right, footer left and footer right. Only the two band switches and the page
// numbers vary.
DocumentPdfSettings settings(bool header, bool footer, bool numbers) {
    return {.margins_mm = {10.0, 20.0, 30.0, 40.0},
            .header_footer = {header, footer, QStringLiteral("hi {title}"),
                              QStringLiteral("hd {date}"), QStringLiteral("pi {path}"),
                              QStringLiteral("pd {page}/{pages}"), numbers},
            .theme = QStringLiteral("dark"),
            .include_cover = true,
            .include_toc = true,
            .web_engine = false,
            .typeset_scripts = false};
}

} // namespace

// The expected pages are put together with the program's own helpers, such as make_cover_html and
// wrap_pdf_html. The tests therefore check which parts are used, in what order and with what
// values, and a change inside a helper changes both sides alike.
class TestDocumentExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Cover, index and body each start a page; no index lists nothing.
    void pdf_content_data() {
        QTest::addColumn<QString>("text");
        // with_toc is what the caller asks for, index is what should appear. They differ in the
        // last row, where a text without headings yields no index although one was wanted.
        QTest::addColumn<bool>("with_toc");
        QTest::addColumn<bool>("index");
        QTest::newRow("headings") << QStringLiteral("# Uno\n\ntexto\n") << true << true;
        QTest::newRow("index not wanted") << QStringLiteral("# Uno\n\ntexto\n") << false << false;
        QTest::newRow("no headings") << QStringLiteral("texto\n") << true << false;
    }

    // Takes the content apart from both ends: the cover is cut off the front and the rendered body
    // off the back, and what remains in between must be the index or nothing.
    void pdf_content() {
        QFETCH(QString, text);
        QFETCH(bool, with_toc);
        QFETCH(bool, index);
        const QString cover =
            document_cover_html(QStringLiteral("/d/notas.md"), std::nullopt, date);
        const QString content = document_pdf_content(text, cover, with_toc);
        QVERIFY(content.startsWith(cover));
        // The page break belongs to the cover, so whatever follows, index or body, starts on a new
        // page.
        QVERIFY(cover.endsWith(page_break));
        const QString rest = content.mid(cover.size());
        const QString body = extract_body_html(MarkdownRenderer().render_html(text).html);
        QVERIFY(rest.endsWith(body));
        // With an index this is its heading, its entries and a closing page break. Without one it
        // must be empty, since a leftover break would print a blank page.
        const QString between = rest.left(rest.size() - body.size());
        QCOMPARE(between.startsWith(QStringLiteral("<h1>Índice</h1>")), index);
        QCOMPARE(between.endsWith(page_break), index);
        QCOMPARE(between.isEmpty(), !index);
    }

    void cover_names_the_document_and_its_folder() {
        // The title drops the suffix, "notas", and the folder is given relative to the workspace:
        // /w/docs seen from /w is "docs".
        QCOMPARE(
            document_cover_html(QStringLiteral("/w/docs/notas.md"), QStringLiteral("/w"), date),
            make_cover_html(QStringLiteral("notas"), QStringLiteral("docs"), date));
    }

    // Every field of the native engine's request comes from the setting of
    // its name: the header's and the footer's switches differ in each row.
    void native_request_follows_the_settings_data() {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("footer");
        QTest::addColumn<bool>("numbers");
        QTest::newRow("header only") << true << false << false;
        QTest::newRow("footer and numbers") << false << true << true;
        // Page numbers stay requested although both bands are off, so the switch is passed on as
        // it is and not derived from the footer's.
        QTest::newRow("numbers alone") << false << false << true;
    }

    void native_request_follows_the_settings() {
        QFETCH(bool, header);
        QFETCH(bool, footer);
        QFETCH(bool, numbers);
        // Built below the temporary folder so that the path is absolute on each platform, with
        // forward slashes until the last check turns them into native ones.
        const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/d/notas.md"));
        // The bands carry the margins, texts and switches together with the title, date and path,
        // so the request below needs no settings of its own.
        const PageBands bands = document_page_bands(settings(header, footer, numbers), path, date);
        const PdfExportRequest request =
            native_document_pdf_request(QStringLiteral("<p>x</p>"), QStringLiteral("dark"),
                                        QStringLiteral("/s/n.pdf"), QStringLiteral("/d"), bands);
        const PdfMargins margins{10.0, 20.0, 30.0, 40.0};
        // The page is wrapped with the plain margins. Room for header and footer is added only in
        // the web engine's page, tested further down.
        QCOMPARE(request.html,
                 wrap_pdf_html(QStringLiteral("<p>x</p>"), margins, QStringLiteral("dark"), {}));
        QCOMPARE(request.output_path, QStringLiteral("/s/n.pdf"));
        QCOMPARE(request.base_dir, std::optional<QString>(QStringLiteral("/d")));
        QCOMPARE(request.header_enabled, header);
        QCOMPARE(request.footer_enabled, footer);
        QCOMPARE(request.page_numbers, numbers);
        // A failed check leaves the test here, so the margins are not read from an empty optional
        // below.
        QVERIFY(request.margins_mm.has_value());
        QCOMPARE(request.margins_mm->left, 10.0);
        QCOMPARE(request.margins_mm->top, 20.0);
        QCOMPARE(request.margins_mm->right, 30.0);
        QCOMPARE(request.margins_mm->bottom, 40.0);
        // The placeholders are still unexpanded: the request carries title, date and path in
        // fields of their own next to the texts.
        QCOMPARE(request.header_left, QStringLiteral("hi {title}"));
        QCOMPARE(request.header_right, QStringLiteral("hd {date}"));
        QCOMPARE(request.footer_left, QStringLiteral("pi {path}"));
        QCOMPARE(request.footer_right, QStringLiteral("pd {page}/{pages}"));
        // The bands use the file name with its suffix, unlike the cover, which shows "notas".
        QCOMPARE(request.title, QStringLiteral("notas.md"));
        QCOMPARE(request.date, date);
        QCOMPARE(request.path, QDir::toNativeSeparators(path));
    }

    // The web engine's page leaves room in its margins for the bands stamped
    // onto its pages; only a page that waits for its scripts loads them.
    void web_page_data() {
        QTest::addColumn<bool>("typeset");
        QTest::newRow("plain") << false;
        QTest::newRow("typeset") << true;
    }

    void web_page() {
        QFETCH(bool, typeset);
        const DocumentPdfSettings pdf = settings(true, true, true);
        // Header, footer and page numbers are all on here, so both the top and the bottom margin
        // have to grow.
        const PageBands bands = document_page_bands(pdf, QStringLiteral("/d/notas.md"), date);
        const QString page =
            web_document_pdf_page(QStringLiteral("<p>x</p>"), pdf.theme, typeset, bands, assets);
        // The expected page without scripts, wrapped with margins that already include the room
        // for the bands.
        const QString plain = wrap_pdf_html(QStringLiteral("<p>x</p>"),
                                            margins_with_bands(pdf.margins_mm, pdf.header_footer),
                                            pdf.theme, QString());
        // The typeset page is the plain one with the libraries added, and the plain one must not
        // differ by a single character, so no script slips into it.
        QCOMPARE(page, typeset ? with_page_libraries(plain, assets, pdf.theme) : plain);
        // Checks the margins again by plain arithmetic, without margins_with_bands: top is 20 plus
        // the header's band, bottom is 40 plus the footer's, while left and right stay at 10 and
        // 30.
        QVERIFY(page.contains(print_rules::page_margins(
            {10.0, 20.0 + header_band_mm(true), 30.0, 40.0 + footer_band_mm(true, true)})));
    }

    // The page of a file or the clipboard: the renderer's themed head, a body
    // without page breaks, and the document's pictures inside it.
    void html_page_data() {
        QTest::addColumn<bool>("with_toc");
        QTest::newRow("index") << true;
        QTest::newRow("no index") << false;
    }

    void html_page() {
        QFETCH(bool, with_toc);
        QTemporaryDir folder;
        // A real picture file is needed, because the page is expected to carry its data and not a
        // reference to it.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(folder.filePath(QStringLiteral("p.png"))));
        const QString text = QStringLiteral("# Uno\n\n![foto](p.png)\n\n## Dos\n");
        const QString cover =
            document_cover_html(folder.filePath(QStringLiteral("n.md")), std::nullopt, date);
        // The folder passed last is what the relative "p.png" is resolved against.
        const QString page = document_html_page(
            text, {QStringLiteral("dark"), cover, with_toc, assets, folder.path()});

        const QString themed =
            MarkdownRenderer().render_html(text, QStringLiteral("dark"), assets).html;
        // The 6 is the length of "<body>", so head runs up to and including that tag and the cover
        // can be expected right behind it.
        const QString head = themed.left(themed.indexOf(QStringLiteral("<body>")) + 6);
        QVERIFY(page.startsWith(head));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
        QVERIFY(!page.contains(page_break));
        // The cover minus its page break must start exactly where the head ends. Looking for its
        // position, not just its presence, also proves that nothing was put before it.
        QCOMPARE(page.indexOf(QString(cover).remove(page_break)), head.size());
        QCOMPARE(page.contains(QStringLiteral("<h1>Índice</h1>")), with_toc);
        // The picture is embedded as a data URI and its file name is gone, so the page can be
        // pasted or moved without the folder.
        QVERIFY(page.contains(QStringLiteral("data:image/png;base64,")));
        QVERIFY(!page.contains(QStringLiteral("p.png")));
    }

    // The web engine's report, as both exports give it: the written box, or
    // the failure with the PDF's path and the reason.
    void web_outcome_data() {
        QTest::addColumn<WebPdfJob::Outcome>("outcome");
        QTest::addColumn<QString>("kind");
        // For a failure this is the whole message with %1 where the PDF's path goes; for success
        // it is only the main text, and the path is checked apart.
        QTest::addColumn<QString>("text");
        QTest::newRow("printed") << WebPdfJob::Outcome::printed << QStringLiteral("dialog")
                                 << QStringLiteral("PDF generado");
        QTest::newRow("load failed")
            << WebPdfJob::Outcome::load_failed << QStringLiteral("critical")
            << QStringLiteral("No se pudo renderizar el documento para PDF.\n%1\n\nmotivo");
        QTest::newRow("print failed")
            << WebPdfJob::Outcome::print_failed << QStringLiteral("critical")
            << QStringLiteral("No se pudo generar el PDF.\n%1\n\nmotivo");
    }

    void web_outcome() {
        QFETCH(WebPdfJob::Outcome, outcome);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).canonicalPath() + QStringLiteral("/salida.pdf");
        tavrin::testing::write_bytes(path, "%PDF");
        ScriptedDialogs dialogs;
        QStringList seen;
        if (kind == QLatin1String("dialog")) {
            // The success box is answered by a function that reads it while it is open, since its
            // informative text is wanted as well. The cast relies on the box being a QMessageBox.
            dialogs.answer_dialog([&seen](QDialog& dialog) {
                const auto& box = static_cast<QMessageBox&>(dialog);
                seen = {box.text(), box.informativeText()};
                return int(QDialog::Rejected);
            });
        } else {
            dialogs.answer(QMessageBox::Ok);
        }
        QWidget parent;
        // The return value tells the caller whether a PDF was made; the box is shown either way.
        const bool printed = show_web_pdf_outcome(&parent, outcome, path, QStringLiteral("motivo"));
        QCOMPARE(printed, outcome == WebPdfJob::Outcome::printed);
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked().first().kind, kind);
        QCOMPARE(dialogs.asked().first().title, QStringLiteral("Tavrin"));
        if (printed) {
            QCOMPARE(seen, (QStringList{text, path}));
        } else {
            // Failure messages show the path with native separators, while the success box is
            // compared with the path as it was passed in.
            QCOMPARE(dialogs.asked().first().text, text.arg(QDir::toNativeSeparators(path)));
        }
    }

    // The pointer is busy while any hold stands, and only its own holds are
    // given back: a pointer that another part of the program set stays.
    void busy_pointer() {
        // Qt keeps override cursors on a stack. This one plays the part of another owner and has
        // to be on top again whenever no hold stands.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        {
            BusyPointer busy;
            // A release without a hold must do nothing; popping the stack here would take away the
            // wait cursor set above.
            busy.release();
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // Two holds need two releases: after the first the pointer is still busy, after the
            // second the wait cursor shows again.
            busy.hold();
            busy.hold();
            busy.release();
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
            busy.release();
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // Left standing on purpose, so that the end of the block tests the destructor.
            busy.hold();
        }
        // Gone while held: its hold went with it.
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Takes back the test's own cursor. If a busy cursor were still on the stack, the override
        // cursor would not be null afterwards.
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
};

TAVRIN_TEST_MAIN(TestDocumentExport)

#include "test_document_export.moc"
