// Export of one document of about 100 pages (headings, paragraphs, lists,
// tables and code): the native PDF engine, the web engine's PDF and the HTML
// export, each from the Markdown text to the finished file, as the editor's
// export actions run them with the settings' defaults. Runs headless with its
// settings and data in a temporary folder.
#include "bench_support.h"
#include "services/document_export.h"
#include "services/pdf_exporter.h"
#include "services/print_layout.h"
#include "services/text_file.h"
#include "services/vendor_assets.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

QTemporaryDir* scratch = nullptr;

// A name for the cover and the page bands only: the text comes from markdown_text() and the
// exports are written to the scratch folder.
const QString document_path = QStringLiteral("/d/informe.md");

// The settings' defaults: cover and index, the footer numbering the pages.
tavrin::DocumentPdfSettings pdf_settings(bool web_engine) {
    // Both PDF benchmarks take their settings from here and differ only in web_engine, so they
    // print with the same margins, cover, index and footer. Designated initializers must keep the
    // order in which the struct declares its fields.
    return {.margins_mm = {12.0, 12.0, 12.0, 12.0},
            .header_footer = {false, true, QStringLiteral("{title}"), QStringLiteral("{date}"),
                              QString(), QStringLiteral("{page}/{pages}"), true},
            .theme = QStringLiteral("light"),
            .include_cover = true,
            .include_toc = true,
            .web_engine = web_engine,
            .typeset_scripts = false};
}

QString markdown_text(int sections) {
    QString text = QStringLiteral("# Informe de prueba\n\n");
    for (int i = 1; i <= sections; ++i) {
        // The first arg() fills every %1 and the second the %2 that is left. For i = 3 the heading
        // is "Sección 3", the function is f3 and the table rows hold 3 and 6.
        text += QStringLiteral(
                    "## Sección %1\n\n"
                    "Un párrafo de texto corrido con *énfasis*, **negrita** y `código` en "
                    "línea, bastante largo para ocupar varias líneas de la página impresa; la "
                    "niña comió ñandú con acentos: áéíóú. Otra frase más para alargarlo.\n\n"
                    "- primer elemento de la lista %1\n- segundo elemento\n  - anidado\n"
                    "- tercero\n\n"
                    "| columna | valor | nota |\n|---|---|---|\n| a | %1 | uno |\n"
                    "| b | %2 | dos |\n\n"
                    "```python\ndef f%1(x):\n    return [y * 2 for y in x if y > %1]\n```\n\n")
                    .arg(i)
                    .arg(i * 2);
    }
    return text;
}

// The caller passes the date in, so that the cover and the page bands of one export show the same
// one.
QString cover(const QString& date) {
    return tavrin::document_cover_html(document_path, std::nullopt, date);
}

// Counts page objects in the raw bytes of the file; 0 when it cannot be opened. Only dictionaries
// stored uncompressed are seen.
int pdf_page_count(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The last class leaves out the page tree: "/Type /Page" followed by a line break counts,
    // "/Type /Pages" does not. Latin-1 maps each byte to one character, so binary streams do not
    // disturb the search.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

// Shared by the three exports, so that their figures are for the same text.
constexpr int sections = 250;

void native_pdf(benchmark::State& state) {
    const QString text = markdown_text(sections);
    const QString out = scratch->filePath(QStringLiteral("nativo.pdf"));
    const tavrin::DocumentPdfSettings settings = pdf_settings(false);
    const tavrin::PdfExporter pdf;
    for (auto _ : state) {
        // The date, the cover and the conversion of the Markdown are inside the loop and so are
        // timed; the text, the settings and the exporter are made once outside it.
        const QString date = tavrin::export_date_text(QDateTime::currentDateTime());
        const QString content = tavrin::document_pdf_content(text, cover(date), true);
        pdf.export_html_to_pdf(tavrin::native_document_pdf_request(
            content, settings.theme, out, scratch->path(),
            tavrin::document_page_bands(settings, document_path, date)));
    }
    // Each pass writes to the same path, so the counters describe the last file, read after the
    // timing has ended.
    state.counters["pages"] = pdf_page_count(out);
    state.counters["kb"] = double(QFileInfo(out).size()) / 1024.0;
}
// Wall-clock time, because the processor time of this thread would miss work done elsewhere and
// time spent waiting. Passes repeat until they add up to about five seconds.
BENCHMARK(native_pdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// Runs the event loop until the job reports, or for at most two minutes.
bool print_with_web_engine(const QString& page, const QString& out,
                           const std::optional<tavrin::PageBands>& bands = std::nullopt) {
    // The slash at the end makes the base URL a folder; without it, relative links would resolve
    // against the parent of the scratch folder.
    tavrin::WebPdfJob* job = tavrin::WebPdfJob::start(
        page, QUrl::fromLocalFile(scratch->path() + QLatin1Char('/')), out, false, nullptr, bands);
    if (job == nullptr) {
        return false;
    }
    QEventLoop loop;
    // Stays false when the time limit ends the loop, so a timeout counts as a failed print.
    bool printed = false;
    // With the loop as context, the connection ends when this function returns, and a job that
    // reports after the timeout cannot write to the dead local variable. The job has to report
    // from the event loop: a signal sent inside start() would come before this connection.
    QObject::connect(job, &tavrin::WebPdfJob::finished, &loop,
                     [&](tavrin::WebPdfJob::Outcome outcome) {
                         printed = outcome == tavrin::WebPdfJob::Outcome::printed;
                         loop.quit();
                     });
    // Tied to the loop as well: after an early finish the loop is destroyed and the pending timer
    // does nothing.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return printed;
}

void web_engine_pdf(benchmark::State& state) {
    const QString text = markdown_text(sections);
    const QString out = scratch->filePath(QStringLiteral("web.pdf"));
    const tavrin::DocumentPdfSettings settings = pdf_settings(true);
    // The first page starts the engine's helper process; not what is timed.
    if (!print_with_web_engine(QStringLiteral("<p>x</p>"), out)) {
        // Reached both when no job could be started and when the print did not succeed or ran out
        // of time. Only this benchmark is given up; the others still run.
        state.SkipWithError("the web engine did not print");
        return;
    }
    for (auto _ : state) {
        const QString date = tavrin::export_date_text(QDateTime::currentDateTime());
        // The same bands go to the page builder and to the print job.
        const tavrin::PageBands bands = tavrin::document_page_bands(settings, document_path, date);
        const QString page = tavrin::web_document_pdf_page(
            tavrin::document_pdf_content(text, cover(date), true), settings.theme,
            settings.typeset_scripts, bands, tavrin::asset_urls());
        if (!print_with_web_engine(page, out, bands)) {
            state.SkipWithError("a print failed");
            // SkipWithError() does not leave a range-based loop by itself, hence the return.
            return;
        }
    }
    state.counters["pages"] = pdf_page_count(out);
    state.counters["kb"] = double(QFileInfo(out).size()) / 1024.0;
}
BENCHMARK(web_engine_pdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void html_export(benchmark::State& state) {
    const QString text = markdown_text(sections);
    const QString out = scratch->filePath(QStringLiteral("informe.html"));
    for (auto _ : state) {
        // As in the PDF benchmarks, date and cover are made anew in each pass; writing the file is
        // timed too.
        const QString date = tavrin::export_date_text(QDateTime::currentDateTime());
        tavrin::write_text_file(
            out, tavrin::document_html_page(text, {QStringLiteral("light"), cover(date), true,
                                                   tavrin::cdn_asset_urls(), scratch->path()}));
    }
    state.counters["kb"] = double(QFileInfo(out).size()) / 1024.0;
}
BENCHMARK(html_export)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    tavrin::bench::allow_webengine_as_root();
    const tavrin::WebEngineAvailability engine = tavrin::detect_webengine();
    // A missing engine does not end the program, since two of the three benchmarks do without it.
    // This comes before the QApplication because Qt needs the web engine set up before the
    // application object exists.
    tavrin::set_webengine_flag(engine.available);
    if (!engine.available) {
        std::fprintf(stderr, "The web engine module did not load (%s); its figure is skipped.\n",
                     qPrintable(engine.reason));
    }
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    // No event loop runs once this returns, so objects given to deleteLater() would stay in the
    // queue; that is why they are flushed by hand below.
    tavrin::bench::run_benchmarks(argc, argv);
    // The last job's page goes before the engine's profile does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
