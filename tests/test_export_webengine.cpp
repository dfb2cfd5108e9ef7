// PDFs printed by the web engine: the print job on its own, and the document
// export of the editor sub-window with the web engine in the process.
#include "export_reading.h"
#include "scripted_dialogs.h"
#include "services/settings.h"
#include "services/vendor_assets.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace tavrin;
using tavrin::testing::PdfText;
using tavrin::testing::part_files;
using tavrin::testing::pdf_pages;
using tavrin::testing::pdf_text;
using tavrin::testing::press;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// The first page of a run starts Qt WebEngine's helper process, which takes a
// while on a busy machine; every wait ends as soon as its condition holds.
constexpr int print_ms = 120000;

// Positions are in points with y growing downwards, so y_min is the word's upper edge. Pages count
// from 1. The page's height travels with each word, because the footer's band is measured from the
// bottom.
struct PdfWord {
    QString text;
    int page = 0;
    double y_min = 0;
    double y_max = 0;
    double page_height = 0;
};

// Every word with its place, in points from the top of its page.
QList<PdfWord> pdf_words(const QString& path) {
    // Runs pdftotext with its output sent to standard output by the final "-". If the tool gives
    // nothing, the list comes back empty, so callers have to check for that before they loop over
    // the words.
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // Matches either a page tag or a word tag, in the order of the output. A page tag fills
    // capture 1 with its height; a word tag fills captures 2 to 4 and leaves capture 1 empty,
    // which is how the loop tells them apart.
    static const QRegularExpression item(QStringLiteral(
        R"re(<page width="[\d.]+" height="([\d.]+)">|<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = 0;
    double height = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            ++page;
            height = m.captured(1).toDouble();
            continue;
        }
        // A word belongs to the page tag seen last, so it takes the current page number and
        // height. Its text stays as the HTML has it, with characters such as & still escaped.
        words.append(
            {m.captured(4), page, m.captured(2).toDouble(), m.captured(3).toDouble(), height});
    }
    return words;
}

// The text goes into the markup as it is, so it should hold no HTML of its own.
QString small_page(const QString& text) {
    return QStringLiteral("<!doctype html><html><body><h1>") + text +
           QStringLiteral("</h1></body></html>");
}

// A job with a spy on its one report.
struct Started {
    // Turns null when the job is deleted. Jobs go by themselves after their report, so a plain
    // pointer would dangle, and the tests use the null to see that the job is gone.
    QPointer<WebPdfJob> job;
    // Stays null when no job was started. It outlives the job, so the number of reports can still
    // be read after the job has been deleted.
    std::unique_ptr<QSignalSpy> finished;
};

Started start_job(const QString& html, const QString& folder, const QString& output,
                  QObject* parent) {
    Started started;
    // The slash makes the base address a folder; without it, relative addresses would resolve
    // against the folder's parent.
    started.job = WebPdfJob::start(html, QUrl::fromLocalFile(folder + QLatin1Char('/')), output,
                                   false, parent);
    if (started.job != nullptr) {
        // The spy can only be attached once start() has returned, which is early enough because
        // the job reports later, from the event loop. A report sent from inside start() would be
        // missed.
        started.finished = std::make_unique<QSignalSpy>(started.job.data(), &WebPdfJob::finished);
    }
    return started;
}

} // namespace

class TestExportWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Every test starts from the default settings, so a test saves only what it needs to
        // differ. Assigning the new directory deletes the earlier one with its files.
        QSettings().clear();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Resolves symbolic links, which the system's temporary folder may contain, so that paths
        // compared as text have one spelling.
        folder_ = QDir(dir_->path()).canonicalPath();
    }

    // The settings' defaults: a cover page, then the index, then the
    // document, with no page between them; the page numbers of the footer
    // stamped on every page.
    void document_pdf_with_default_settings() {
        const QString document = folder_ + QStringLiteral("/notas.md");
        write_bytes(document, "# Informe anual\n\nPrimer párrafo.\n\n## Resultados\n\nFin.\n");
        EditorSubWindow editor(document);
        const QString out = folder_ + QStringLiteral("/notas.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        // The export goes on after export_pdf() returns. The first dialog asked for is the file
        // dialog, so the second marks the end of the export, and only then is the PDF read.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, print_ms);
        // The box after a success counts as "dialog"; a failure would show here as "critical", as
        // in document_pdf_failure_is_reported_once().
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("dialog"));

        const QStringList pages = pdf_pages(out, PdfText::reading_order);
        QCOMPARE(pages.size(), 3);
        QVERIFY(pages.at(0).contains(QStringLiteral("Generado: ")));
        // The cover names the document and its folder, not the whole path.
        QVERIFY2(pages.at(0).contains(QStringLiteral("notas\n")), qPrintable(pages.at(0)));
        QVERIFY2(!pages.at(0).contains(QStringLiteral("notas.md")), qPrintable(pages.at(0)));
        QVERIFY2(pages.at(0).contains(QFileInfo(folder_).fileName()), qPrintable(pages.at(0)));
        QVERIFY2(!pages.at(0).contains(folder_), qPrintable(pages.at(0)));
        QVERIFY(!pages.at(0).contains(QStringLiteral("Índice")));
        QVERIFY(pages.at(1).contains(QStringLiteral("Índice")));
        // The index lists headings, so body text on its page would mean that the document began
        // without a page break.
        QVERIFY(!pages.at(1).contains(QStringLiteral("Primer párrafo")));
        QVERIFY(pages.at(2).contains(QStringLiteral("Informe anual")));
        QVERIFY(pages.at(2).contains(QStringLiteral("Primer párrafo.")));
        // The list counts from 0 and the stamps from 1: the cover must hold "1/3" and the last
        // page "3/3". The newline demands that the number ends its line, as it does at the
        // footer's right.
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(pages.at(i).contains(QStringLiteral("%1/3\n").arg(i + 1)),
                     qPrintable(pages.at(i)));
        }
        // A job at work keeps one part file in the output's folder, as job_dies_with_its_owner()
        // shows; after the report none may be left.
        QVERIFY(part_files(folder_).isEmpty());
    }

    // Header and footer with every placeholder, over a document of many
    // pages: nothing of the body lies in either band, and the stamped texts
    // keep their accents.
    void document_pdf_bands_keep_clear_of_the_body() {
        SettingsService settings;
        settings.save_pdf_structure({true, true, true, true});
        // The checks of the bands below count on 10 mm at the top and the bottom, so a change here
        // needs the same change there.
        settings.save_pdf_margins_mm(15.0, 10.0, 15.0, 10.0);
        settings.save_pdf_header_footer({true, true, QStringLiteral("Año {title}"),
                                         QStringLiteral("{date}"), QStringLiteral("Pie señal"),
                                         QStringLiteral("Página {page} de {pages}"), true});
        const QString document = folder_ + QStringLiteral("/largo.md");
        QByteArray text = "# Largo\n\n";
        // Enough paragraphs to carry the body over a page break, where text would run into a band
        // if the room for it were not kept free.
        for (int i = 1; i <= 150; ++i) {
            text += "Párrafo " + QByteArray::number(i) + " con texto de relleno.\n\n";
        }
        write_bytes(document, text);
        EditorSubWindow editor(document);
        const QString out = folder_ + QStringLiteral("/largo.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, print_ms);

        const QStringList pages = pdf_pages(out, PdfText::reading_order);
        // The cover and the index take a page each, so four pages mean that the body fills at
        // least two.
        QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
        // The cover, the index and the body, no page between them.
        QVERIFY2(pages.at(0).contains(QStringLiteral("Generado: ")), qPrintable(pages.at(0)));
        QVERIFY2(pages.at(1).contains(QStringLiteral("Índice")), qPrintable(pages.at(1)));
        // The blank after the number keeps "Párrafo 10" and the like from passing for the first
        // paragraph.
        QVERIFY2(pages.at(2).contains(QStringLiteral("Párrafo 1 ")), qPrintable(pages.at(2)));
        for (int i = 0; i < pages.size(); ++i) {
            // Here {title} stands for the file's name with its suffix, unlike the cover's title,
            // which goes without it.
            QVERIFY2(pages.at(i).contains(QStringLiteral("Año largo.md")), qPrintable(pages.at(i)));
            QVERIFY2(pages.at(i).contains(QStringLiteral("Pie señal")), qPrintable(pages.at(i)));
            QVERIFY2(pages.at(i).contains(
                         QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages.at(i)));
        }
        // Bands: 10 mm margin, then 8 mm of band, at the top and the bottom.
        const double mm = 72.0 / 25.4;
        // pdftotext gives one word at a time, so the bands are checked word by word. An empty list
        // would pass the loop without checking anything, hence the test before it.
        const QList<PdfWord> words = pdf_words(out);
        QVERIFY(!words.isEmpty());
        // The stamped texts split at their blanks, so "Año {title}" counts as "Año" and
        // "largo.md". The date and the page numbers are known by being made of digits, colons,
        // slashes and hyphens only.
        const QStringList band_words{"Año", "largo.md", "Pie", "señal", "Página", "de"};
        for (const PdfWord& word : words) {
            const bool band_text = band_words.contains(word.text) ||
                                   word.text.contains(QRegularExpression("^[\\d:/-]+$"));
            // 10 mm are 28.3 points and 18 mm are 51.0, so the header's band lies between those
            // heights. On a page 841.9 points high, the footer's runs from 790.9 to 813.5. The
            // slack of one point at the outer edges allows for rounding.
            const bool in_header = word.y_max > 10 * mm - 1 && word.y_min < 18 * mm;
            const bool in_footer = word.y_min < word.page_height - 10 * mm + 1 &&
                                   word.y_max > word.page_height - 18 * mm;
            // Looking like band text is not enough: "de" and the paragraph numbers occur in the
            // body as well. A word is let off only if it also lies in a band; elsewhere it has to
            // pass the check below like the rest.
            if (band_text && (in_header || in_footer)) {
                continue;
            }
            // Everything else must stay clear of the outer 18 mm at both ends, with half a point
            // allowed for rounding. The message gives the word, its place and its page.
            QVERIFY2(word.y_min >= 18 * mm - 0.5 && word.y_max <= word.page_height - 18 * mm + 0.5,
                     qPrintable(QStringLiteral("%1 at %2-%3 on page %4")
                                    .arg(word.text)
                                    .arg(word.y_min)
                                    .arg(word.y_max)
                                    .arg(word.page)));
        }
    }

    // A document of a few megabytes makes a print page too long to hand to
    // the engine as text.
    void document_pdf_of_several_megabytes() {
        SettingsService().save_pdf_structure({false, false, true, true});
        const QString document = folder_ + QStringLiteral("/grande.md");
        QByteArray text = "# Grande\n\n<!--\n";
        // The filler sits in an HTML comment: it makes the page over 3 MB long but adds nothing to
        // print. Its accents are written as UTF-8 bytes, two for each letter.
        while (text.size() < 3 * 1024 * 1024) {
            text += "relleno que no se imprime, con acentos: \xc3\xa1\xc3\xa9\n";
        }
        text += "-->\n\nFinalDelDocumento\n";
        write_bytes(document, text);
        EditorSubWindow editor(document);
        const QString out = folder_ + QStringLiteral("/grande.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, print_ms);
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("dialog"));
        // The marker comes after all the filler, so it would be missing if the page had been cut
        // short on its way to the engine.
        QVERIFY(
            pdf_text(out, PdfText::reading_order).contains(QStringLiteral("FinalDelDocumento")));
    }

    void document_pdf_failure_is_reported_once() {
        const QString document = folder_ + QStringLiteral("/notas.md");
        write_bytes(document, "Texto.\n");
        // A plain file takes the name that the output path uses as a folder. Such a path cannot be
        // written by any user, whereas a folder without write permission would not stop an
        // administrator.
        write_bytes(folder_ + QStringLiteral("/bloqueo"), "x");
        EditorSubWindow editor(document);
        ScriptedDialogs dialogs;
        const QString out = folder_ + QStringLiteral("/bloqueo/notas.pdf");
        // The failure comes in a message box, so the script gives a standard button here and not a
        // press on a named one.
        dialogs.answer_file(out).answer(QMessageBox::Ok);
        editor.export_pdf();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, print_ms);
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("critical"));
        // What failed, where, and why.
        QCOMPARE(dialogs.asked().at(1).text,
                 QStringLiteral("No se pudo generar el PDF.\n%1\n\nNo existe la carpeta %2")
                     .arg(QDir::toNativeSeparators(out),
                          QDir::toNativeSeparators(folder_ + QStringLiteral("/bloqueo"))));
        // The file in the way must come through untouched, and the failed export must leave no
        // part file beside it.
        QCOMPARE(read_bytes(folder_ + QStringLiteral("/bloqueo")), QByteArray("x"));
        QVERIFY(part_files(folder_).isEmpty());
    }

    // A second export started while the first runs: both print, each
    // reports once.
    void two_exports_at_once() {
        const QString document = folder_ + QStringLiteral("/notas.md");
        write_bytes(document, "# Dos\n\nTexto.\n");
        EditorSubWindow editor(document);
        const QString first = folder_ + QStringLiteral("/uno.pdf");
        const QString second = folder_ + QStringLiteral("/dos.pdf");
        ScriptedDialogs dialogs;
        // Answers are used in the order of the questions. Both file dialogs come before the first
        // end box, because the second export starts before the first has had a chance to finish.
        dialogs.answer_file(first)
            .answer_file(second)
            .answer_dialog(press(QStringLiteral("Cerrar")))
            .answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        editor.export_pdf();
        // Two file dialogs and two boxes at the end, one for each export.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 4, print_ms);
        QVERIFY(pdf_text(first, PdfText::reading_order).contains(QStringLiteral("Texto.")));
        QVERIFY(pdf_text(second, PdfText::reading_order).contains(QStringLiteral("Texto.")));
        // The jobs are children of the editor while they work and are deleted after their reports,
        // so the list empties a little later than the last box.
        QTRY_VERIFY(editor.findChildren<WebPdfJob*>().isEmpty());
    }

    // With the setting on, the PDF shows math, diagrams and code as the
    // preview does; with it off, their source. Real page libraries.
    void typeset_scripts_data() {
        QTest::addColumn<bool>("typeset");
        QTest::newRow("off: source text") << false;
        QTest::newRow("on: typeset") << true;
    }

    void typeset_scripts() {
        QFETCH(bool, typeset);
        const QString mirror = QStringLiteral(TAVRIN_TEST_ASSETS_DIR);
        const QString cache = vendor_dir();
        for (const VendorAsset& asset : vendor_assets()) {
            const QString from = mirror + QString::fromLatin1(asset.cdn_path);
            if (QFileInfo(from).size() == 0) {
                QSKIP(qPrintable(QStringLiteral("The real page libraries are missing from %1; "
                                                "`scripts/fetch-test-assets %1` puts them there.")
                                     .arg(mirror)));
            }
            const QString to = cache + QLatin1Char('/') + QString::fromLatin1(asset.cache_file);
            QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
            // QFile::copy does not overwrite, and init() leaves the cache alone, so a file from
            // the other data row or an earlier run has to go first.
            QFile::remove(to);
            QVERIFY2(QFile::copy(from, to), qPrintable(to));
        }
        SettingsService settings;
        settings.save_pdf_typeset_scripts(typeset);
        settings.save_pdf_structure({false, false, true, true});

        const QString document = folder_ + QStringLiteral("/formulas.md");
        write_bytes(document, "# Física\n\nLa ecuación $E=mc^2$ es famosa.\n\n"
                              "```mermaid\ngraph TD\n  A[Inicio] --> B[Final]\n```\n\n"
                              "```python\ndef saluda(nombre):\n    return nombre\n```\n");
        EditorSubWindow editor(document);
        const QString out = folder_ + QStringLiteral("/formulas.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, print_ms);
        const QString text = pdf_text(out, PdfText::reading_order);
        // Code remains text with the setting on or off, so this line must be found in both rows.
        QVERIFY(text.contains(QStringLiteral("def saluda")));
        if (typeset) {
            // A typeset formula raises the 2 and has no caret, and a drawn diagram shows its
            // labels but not its commands. Either string in the PDF would therefore be source
            // text.
            QVERIFY2(!text.contains(QStringLiteral("mc^2")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("graph TD")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Inicio")) &&
                         text.contains(QStringLiteral("Final")),
                     qPrintable(text));
        } else {
            QVERIFY2(text.contains(QStringLiteral("mc^2")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("graph TD")), qPrintable(text));
        }
        // The suffix keeps the two data rows from claiming the same name. QFile::copy does not
        // replace an existing file, so old copies have to be removed by hand.
        if (!qEnvironmentVariableIsEmpty("TAVRIN_KEEP_PDF")) {
            QFile::copy(out,
                        qEnvironmentVariable("TAVRIN_KEEP_PDF") +
                            (typeset ? QStringLiteral("-on.pdf") : QStringLiteral("-off.pdf")));
        }
    }

    // A document that sends its print page to a file of the user's, by a
    // script or a refresh, still prints itself and nothing else, with the
    // libraries or without.
    void a_document_prints_itself_and_nothing_else_data() {
        QTest::addColumn<bool>("typeset");
        QTest::newRow("plain print page") << false;
        QTest::newRow("with the page libraries") << true;
    }

    void a_document_prints_itself_and_nothing_else() {
        QFETCH(bool, typeset);
        SettingsService settings;
        settings.save_pdf_typeset_scripts(typeset);
        settings.save_pdf_structure({false, false, true, true});
        const QString secret = folder_ + QStringLiteral("/privado/app.env");
        write_bytes(secret, "CLAVE=SECRETO\n");
        // Fully encoded, so that the address can stand inside the quotes of the script and of the
        // attribute without breaking them.
        const QString target = QUrl::fromLocalFile(secret).toString(QUrl::FullyEncoded);
        const QString document = folder_ + QStringLiteral("/hostil.md");
        // Two ways of leaving the page at once: the script sets the address while the page loads,
        // and the refresh follows with no delay. arg() replaces both places marked %1 with the
        // same address.
        write_bytes(document,
                    QStringLiteral("Texto del documento.\n\n<script>location.href='%1';</script>\n\n"
                                   "<meta http-equiv='refresh' content='0;url=%1'>\n")
                        .arg(target)
                        .toUtf8());
        EditorSubWindow editor(document);
        const QString out = folder_ + QStringLiteral("/hostil.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, print_ms);
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("dialog"));
        const QString text = pdf_text(out, PdfText::reading_order);
        // Both checks are needed: an empty PDF would pass the second one alone, and the first
        // shows that the document itself was printed.
        QVERIFY2(text.contains(QStringLiteral("Texto del documento.")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("SECRETO")), qPrintable(text));
    }

    void job_prints_and_replaces_the_earlier_file() {
        const QString out = folder_ + QStringLiteral("/informe.pdf");
        // Content that is plainly no PDF, so the check for "%PDF" below proves that the file was
        // replaced.
        write_bytes(out, "viejo");
        QObject owner;
        Started started = start_job(small_page(QStringLiteral("Informe")), folder_, out, &owner);
        QVERIFY(started.job != nullptr);
        QVERIFY(started.finished->wait(print_ms));
        QCOMPARE(started.finished->count(), 1);
        // The report carries two values: the outcome, then the path of the output.
        QCOMPARE(started.finished->first().at(0).value<WebPdfJob::Outcome>(),
                 WebPdfJob::Outcome::printed);
        QCOMPARE(started.finished->first().at(1).toString(), out);
        QVERIFY(read_bytes(out).startsWith("%PDF"));
        QVERIFY(pdf_text(out, PdfText::reading_order).contains(QStringLiteral("Informe")));
        QVERIFY(part_files(folder_).isEmpty());
        // The finished job goes by itself.
        QTRY_VERIFY(started.job == nullptr);
    }

    // Over the 2 MB that the engine takes as text.
    void job_prints_a_page_of_several_megabytes() {
        const QString out = folder_ + QStringLiteral("/grande.pdf");
        // The filler goes into a hidden element, which makes the page long without adding printed
        // pages. The visible texts stand before and after it, so that a page cut short would lose
        // the second.
        QString html = QStringLiteral("<!doctype html><html><body><h1>Inicio</h1><div hidden>");
        const QString filler = QStringLiteral("<p>relleno oculto con acentos: áéíóú ñ</p>\n");
        // size() counts UTF-16 units, not bytes. The accented letters take two bytes in UTF-8, so
        // the page is longer still in that form.
        while (html.size() < 3 * 1024 * 1024) {
            html += filler;
        }
        html += QStringLiteral("</div><p>FinalDelDocumento</p></body></html>");
        QObject owner;
        Started started = start_job(html, folder_, out, &owner);
        QVERIFY(started.finished->wait(print_ms));
        QCOMPARE(started.finished->first().at(0).value<WebPdfJob::Outcome>(),
                 WebPdfJob::Outcome::printed);
        const QString text = pdf_text(out, PdfText::reading_order);
        QVERIFY(text.contains(QStringLiteral("Inicio")));
        QVERIFY(text.contains(QStringLiteral("FinalDelDocumento")));
    }

    void job_that_cannot_write_reports_once_and_leaves_nothing() {
        const QString blocker = folder_ + QStringLiteral("/bloqueo");
        write_bytes(blocker, "x");
        QObject owner;
        // The output's folder is really a file, so the job can start but not write. The failure
        // therefore comes as a report and not as a null job.
        Started started = start_job(small_page(QStringLiteral("x")), folder_,
                                    blocker + QStringLiteral("/salida.pdf"), &owner);
        QVERIFY(started.finished->wait(print_ms));
        QCOMPARE(started.finished->first().at(0).value<WebPdfJob::Outcome>(),
                 WebPdfJob::Outcome::print_failed);
        QCOMPARE(read_bytes(blocker), QByteArray("x"));
        QVERIFY(part_files(folder_).isEmpty());
        QTRY_VERIFY(started.job == nullptr);
        // Counted again once the job is gone, when no second report can follow the first.
        QCOMPARE(started.finished->count(), 1);
    }

    // Two jobs at once each keep their page and report once; an abandoned
    // one reports nothing and leaves the earlier file as it was.
    void concurrent_and_abandoned_jobs() {
        const QString first = folder_ + QStringLiteral("/uno.pdf");
        const QString second = folder_ + QStringLiteral("/dos.pdf");
        const QString dropped = folder_ + QStringLiteral("/tres.pdf");
        write_bytes(dropped, "viejo");
        QObject owner;
        Started a = start_job(small_page(QStringLiteral("Uno")), folder_, first, &owner);
        Started b = start_job(small_page(QStringLiteral("Dos")), folder_, second, &owner);
        Started c = start_job(small_page(QStringLiteral("Tres")), folder_, dropped, &owner);
        // Abandoned straight after its start, before the event loop has run again, so its print
        // cannot have finished.
        c.job->abandon();
        // Waits for both reports together, as the two jobs may finish in either order.
        QTRY_VERIFY_WITH_TIMEOUT(a.finished->count() == 1 && b.finished->count() == 1, print_ms);
        QTRY_VERIFY(a.job == nullptr && b.job == nullptr && c.job == nullptr);
        QCOMPARE(a.finished->count(), 1);
        QCOMPARE(b.finished->count(), 1);
        // Checked only after all three jobs are gone, so a late report from the abandoned one
        // would have been counted.
        QCOMPARE(c.finished->count(), 0);
        QVERIFY(pdf_text(first, PdfText::reading_order).contains(QStringLiteral("Uno")));
        QVERIFY(pdf_text(second, PdfText::reading_order).contains(QStringLiteral("Dos")));
        // The abandoned job must not have replaced the file that was already at its path.
        QCOMPARE(read_bytes(dropped), QByteArray("viejo"));
        QVERIFY(part_files(folder_).isEmpty());
    }

    // A job destroyed with its owner mid-way leaves no temporary file.
    void job_dies_with_its_owner() {
        const QString out = folder_ + QStringLiteral("/cerrado.pdf");
        auto owner = std::make_unique<QObject>();
        Started started = start_job(small_page(QStringLiteral("x")), folder_, out, owner.get());
        // The part file is there as soon as start() returns. This check gives the later one its
        // meaning: there was a file to clean up.
        QCOMPARE(part_files(folder_).size(), 1);
        owner.reset();
        // Deleting a QObject deletes its children at once, so the job and its part file must be
        // gone here without any wait.
        QVERIFY(started.job == nullptr);
        QVERIFY(part_files(folder_).isEmpty());
        QVERIFY(!QFile::exists(out));
    }

private:
    // Removes the folder and its contents when it is replaced by the next init() or destroyed with
    // the class.
    std::unique_ptr<QTemporaryDir> dir_;
    // The canonical path of dir_, with no slash at the end, so file names are added with a leading
    // one.
    QString folder_;
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestExportWebEngine)

#include "test_export_webengine.moc"
