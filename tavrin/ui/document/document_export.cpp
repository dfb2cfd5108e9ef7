/*
 * Exports one document to a PDF file, to an HTML file or as HTML to the clipboard. Each export
 * gathers the text and settings first, lets run_export do the slow work in the background, and
 * reports the result in the done callback. A PDF has a second stage: the rendered page goes to the
 * web engine if the settings choose it, and to print_natively, a further background run, if they
 * do not or if the web job does not start. busy_ is held once for each background run and each web
 * job, and every hold needs its release.
 */
#include "ui/document/document_export.h"

#include "services/background.h"
#include "services/document_export.h"
#include "services/file_paths.h"
#include "services/pending_file.h"
#include "services/print_layout.h"
#include "services/text_file.h"
#include "ui/dialogs.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <utility>

namespace tavrin {

namespace {

// notas.md -> notas.pdf beside it.
QString with_extension(const QString& path, const QString& extension) {
    // Only the last suffix is replaced: notas.v2.md becomes notas.v2.pdf.
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

QString now_text() {
    return export_date_text(QDateTime::currentDateTime());
}

} // namespace

// What one run hands from its work to its done callback. When error is set the work was cut short,
// so done has to look at it before using page.
struct DocumentExport::ExportRun {
    QString page;
    std::optional<QString> error;
};

DocumentExport::DocumentExport(QWidget* window, Document document)
    : window_(window)
    , document_(std::move(document)) {}

DocumentExport::~DocumentExport() = default;

// Both callbacks share the ExportRun through a shared pointer, so it lives until the later of them
// is gone, and runs that overlap do not mix their results. work must keep away from widgets; done
// is the place for dialogs and the clipboard.
void DocumentExport::run_export(std::function<void(ExportRun&)> work,
                                std::function<void(const ExportRun&)> done) {
    auto run = std::make_shared<ExportRun>();
    busy_.hold();
    run_in_background(
        this,
        [run, work = std::move(work)] {
            // A standard exception becomes text here, so that it reaches done and can be shown to
            // the user.
            try {
                work(*run);
            } catch (const std::exception& error) {
                run->error = QString::fromUtf8(error.what());
            }
        },
        [this, run, done = std::move(done)] {
            // Released before done runs, since done may show a message or start the next stage,
            // which takes a hold of its own.
            busy_.release();
            done(*run);
        });
}

// Typesetting scripts needs the web engine: with the native one typeset_scripts is false, whatever
// is stored.
DocumentPdfSettings DocumentExport::read_pdf_settings() const {
    const bool web = prints_with_webengine(settings_.load_pdf_engine());
    const PdfStructure structure = settings_.load_pdf_structure();
    return {.margins_mm = settings_.load_pdf_margins_mm(),
            .header_footer = settings_.load_pdf_header_footer(),
            .theme = settings_.load_pdf_theme(),
            .include_cover = structure.include_cover_file,
            .include_toc = structure.include_toc_file,
            .web_engine = web,
            .typeset_scripts = web && settings_.load_pdf_typeset_scripts()};
}

// An unwanted cover comes back as an empty string, so callers pass the result on in either case.
// It reads document_, so it is called before the background work starts.
QString DocumentExport::cover_html(bool wanted, const QString& date) const {
    if (!wanted) {
        return {};
    }
    return document_cover_html(document_.file_path(), document_.workspace_root(), date);
}

void DocumentExport::report_pdf_failure(const QString& error) {
    show_critical(window_, QStringLiteral("No se pudo exportar a PDF:\n") + error);
}

void DocumentExport::export_pdf() {
    const QString file_path = document_.file_path();
    const QString path = dialogs().file_name(
        window_, {FileDialogMode::save_file, QStringLiteral("Exportar a PDF"),
                  with_extension(file_path, QStringLiteral("pdf")), QStringLiteral("PDF (*.pdf)")});
    if (path.isEmpty()) {
        return;
    }
    try {
        const DocumentPdfSettings settings = read_pdf_settings();
        // Taken once, so the cover and the page bands carry the same date however long the
        // rendering takes.
        const QString date = now_text();
        const PageBands bands = document_page_bands(settings, file_path, date);
        // A large document takes seconds to render and seconds more to lay
        // out and paint: both run on worker threads.
        run_export([text = document_.text(), cover = cover_html(settings.include_cover, date),
                    with_toc = settings.include_toc](
                       ExportRun& run) { run.page = document_pdf_content(text, cover, with_toc); },
                   [this, settings, bands, path,
                    folder = QFileInfo(file_path).absolutePath()](const ExportRun& run) {
                       if (run.error) {
                           report_pdf_failure(*run.error);
                           return;
                       }
                       // The try around run_export has long been left when this callback runs, and
                       // run_export itself catches only what work throws, so this stage needs its
                       // own.
                       try {
                           // True means that the web job has started and will report by itself.
                           // False falls through to the native painter, so the user still gets a
                           // PDF.
                           if (settings.web_engine &&
                               export_pdf_webengine(web_document_pdf_page(run.page, settings.theme,
                                                                          settings.typeset_scripts,
                                                                          bands, asset_urls()),
                                                    path, settings.typeset_scripts, bands)) {
                               return;
                           }
                           print_natively(run.page, settings.theme, {path, folder}, bands);
                       } catch (const std::exception& error) {
                           report_pdf_failure(QString::fromUtf8(error.what()));
                       }
                   });
    } catch (const std::exception& error) {
        // Reached only by what fails before the background run is under way, such as reading the
        // settings or building the cover.
        report_pdf_failure(QString::fromUtf8(error.what()));
    }
}

// Paints to the pending file's own path and commits it to the target only when painting raised no
// error. Both callbacks share the pending file, which keeps it alive between the two steps. An
// exception from making it goes to the caller, which reports it.
void DocumentExport::print_natively(const QString& content, const QString& theme,
                                    const PdfTarget& target, const PageBands& bands) {
    auto pending = std::make_shared<PendingFile>(target.output_path);
    run_export(
        [content, theme, target, bands, pending, pdf = pdf_](ExportRun&) {
            // Uses a copy of pdf_, so the worker thread does not touch the exporter's member. The
            // request names the final path, while the output goes to the pending one.
            pdf.paint_pdf(native_document_pdf_request(content, theme, target.output_path,
                                                      target.base_dir, bands),
                          pending->path());
        },
        [this, pending](const ExportRun& run) {
            if (run.error) {
                report_pdf_failure(*run.error);
                return;
            }
            try {
                pending->commit();
            } catch (const std::exception& error) {
                report_pdf_failure(QString::fromUtf8(error.what()));
                return;
            }
            show_pdf_written(window_, pending->target_path());
        });
}

bool DocumentExport::export_pdf_webengine(const QString& page, const QString& output_path,
                                          bool wait_for_scripts, const PageBands& bands) {
    // Relative references (images) resolve beside the document.
    const QUrl base = QUrl::fromLocalFile(
        canonical_path(QFileInfo(document_.file_path()).absolutePath()) + QLatin1Char('/'));
    // Each export keeps its own page until it has reported, so a second
    // export started meanwhile leaves the first one alone.
    WebPdfJob* job = WebPdfJob::start(page, base, output_path, wait_for_scripts, this, bands);
    if (job == nullptr) {
        return false;
    }
    // Held only once a job exists, so the early return above has nothing to release. The handler
    // below gives it back.
    busy_.hold();
    // Queued: the box runs its own event loop, which should not run inside
    // the web engine's notification.
    connect(
        job, &WebPdfJob::finished, this,
        [this](WebPdfJob::Outcome outcome, const QString& path, const QString& reason) {
            busy_.release();
            show_web_pdf_outcome(window_, outcome, path, reason);
        },
        Qt::QueuedConnection);
    return true;
}

// Collects everything the page needs now and returns a function that holds copies and no pointer
// to this object, so it can run on a worker thread while the user goes on editing. The theme,
// cover and contents settings are those of the PDF export.
std::function<QString()> DocumentExport::html_page_job() const {
    const PdfStructure structure = settings_.load_pdf_structure();
    // The page is opened elsewhere: the libraries come from the CDN and the
    // pictures go into the page.
    const DocumentHtmlSettings page{settings_.load_pdf_theme(),
                                    cover_html(structure.include_cover_file, now_text()),
                                    structure.include_toc_file, cdn_asset_urls(),
                                    QFileInfo(document_.file_path()).absolutePath()};
    return [text = document_.text(), page] {
        return document_html_page(text, page);
    };
}

void DocumentExport::export_html() {
    const QString path =
        dialogs().file_name(window_, {FileDialogMode::save_file, QStringLiteral("Exportar HTML"),
                                      with_extension(document_.file_path(), QStringLiteral("html")),
                                      QStringLiteral("HTML (*.html)")});
    if (path.isEmpty()) {
        return;
    }
    // Making the page and writing it both happen inside work, so a failure of either arrives as
    // run.error.
    run_export(
        [make_page = html_page_job(), path](ExportRun&) { write_text_file(path, make_page()); },
        [this, path](const ExportRun& run) {
            if (run.error) {
                show_critical(window_,
                              QStringLiteral("No se pudo exportar a HTML:\n") + *run.error);
                return;
            }
            show_html_written(window_, path);
        });
}

// Only the page is made in the background; the clipboard belongs to the application's main thread
// and is filled in done.
void DocumentExport::copy_html() {
    run_export([make_page = html_page_job()](ExportRun& run) { run.page = make_page(); },
               [this](const ExportRun& run) {
                   if (run.error) {
                       show_warning(window_, QStringLiteral("No se pudo copiar el HTML."));
                       return;
                   }
                   auto* data = new QMimeData;
                   // The same markup is set in two formats: a program that takes HTML pastes
                   // formatted text, and a plain text editor pastes the source.
                   data->setHtml(run.page);
                   data->setText(run.page);
                   // The clipboard takes ownership of data, so it must not be deleted here.
                   QApplication::clipboard()->setMimeData(data);
                   show_information(window_, QStringLiteral("HTML copiado al portapapeles."));
               });
}

} // namespace tavrin
