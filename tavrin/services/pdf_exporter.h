#pragma once

#include "services/settings.h"

#include <QString>

#include <optional>

namespace tavrin {

// Everything one native PDF export needs. The defaults are the engine's own.
struct PdfExportRequest {
    const QString html;        // the print page
    const QString output_path; // replaced only when the new file is complete
    const std::optional<QString> base_dir = std::nullopt; // for relative images
    const bool page_numbers = true;
    const std::optional<PdfMargins> margins_mm = std::nullopt; // absent: printer default
    const bool header_enabled = false;
    const bool footer_enabled = true;
    const QString header_left = {};
    const QString header_right = {};
    const QString footer_left = {};
    const QString footer_right = {};
    const QString title = {};
    const QString date = {};
    const QString path = {};
};

// Writes PDF files without the web engine: lays the page out with Qt's
// rich-text document and paints its own header and footer bands with page
// numbers.
class PdfExporter {
public:
    // Throws FileError when the file cannot be written; an earlier file at
    // output_path is left as it was.
    void export_html_to_pdf(const PdfExportRequest& request) const;

    // The same, painted straight into path, for a caller that holds a
    // temporary file of its own and replaces the target itself;
    // request.output_path only names the target in error texts.
    void paint_pdf(const PdfExportRequest& request, const QString& path) const;
};

int mm_to_px(double mm, int dpi);

// Fills {page}, {pages}, {title}, {date} and {path}, in that order; nothing
// is escaped.
QString format_template(const QString& text, int page, int pages, const QString& title,
                        const QString& date, const QString& path);

} // namespace tavrin
