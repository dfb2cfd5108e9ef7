#pragma once

#include "services/pdf_exporter.h"
#include "services/settings.h"
#include "ui/export_outcome.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

struct DocumentPdfSettings;

// The export commands of one open document: a PDF printed by the web engine
// or painted by the native engine, an HTML file, and the HTML page on the
// clipboard. Each reads the settings and the document as they are when it
// starts, renders and paints off the window's thread under the busy pointer,
// and reports in boxes over the document's window. Exports still under way
// when this goes finish unreported, and their temporary files go.
class DocumentExport : public QObject {
    Q_OBJECT

public:
    // What an export reads of its document when it starts.
    struct Document {
        const std::function<QString()> file_path;
        // The characters exactly as they are saved.
        const std::function<QString()> text;
        // Where the workspace is: the cover names the document's folder
        // within it.
        const std::function<std::optional<QString>()> workspace_root;
    };

    // window: the parent of the file questions and the boxes.
    DocumentExport(QWidget* window, Document document);
    ~DocumentExport() override;

    void export_pdf();
    void export_html();
    void copy_html();

private:
    // What one export carries from its worker thread back to this one.
    struct ExportRun;
    // Runs work on a thread of its own, keeping what it throws as the run's
    // error, then done here, unless this is gone by then.
    void run_export(std::function<void(ExportRun&)> work,
                    std::function<void(const ExportRun&)> done);
    DocumentPdfSettings read_pdf_settings() const;
    // The cover as the settings ask for it now; empty for none.
    QString cover_html(bool wanted, const QString& date) const;
    // Where a PDF goes, and where its relative pictures resolve from.
    struct PdfTarget {
        const QString output_path;
        const QString base_dir;
    };
    // Paints content into a temporary file that replaces the target once
    // complete.
    void print_natively(const QString& content, const QString& theme, const PdfTarget& target,
                        const PageBands& bands);
    // False when the web engine cannot start a print after all.
    bool export_pdf_webengine(const QString& page, const QString& output_path,
                              bool wait_for_scripts, const PageBands& bands);
    // The work, for any thread, that makes the document's HTML page from
    // the text and settings as they are now.
    std::function<QString()> html_page_job() const;
    void report_pdf_failure(const QString& error);

    QWidget* const window_;
    const Document document_;
    SettingsService settings_;
    PdfExporter pdf_;
    BusyPointer busy_;
};

} // namespace tavrin
