#pragma once

#include "services/settings.h"

#include <QByteArray>
#include <QPageSize>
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

// The heights of the header and footer bands: the native engine takes them
// from the page less its margins, and a PDF that the web engine prints gets
// them added to its margins, so the body never runs under them.
double header_band_mm(bool header_enabled);
double footer_band_mm(bool footer_enabled, bool page_numbers);
PdfMargins margins_with_bands(const PdfMargins& margins_mm, const PdfHeaderFooter& settings);

// The header and footer of a PDF whose pages another engine printed with
// margins_with_bands(margins_mm, settings).
struct PageBands {
    const PdfMargins margins_mm; // without the bands
    const PdfHeaderFooter settings;
    const QString title;
    const QString date;
    const QString path;
};

// The native engine's request for a print page whose margins, header, footer
// and page numbers are the bands'. Relative pictures resolve from base_dir.
PdfExportRequest native_pdf_request(const QString& print_page, const QString& output_path,
                                    const QString& base_dir, const PageBands& bands);

// A PDF of pages pages of page_size that holds only the bands, painted as the
// native engine paints them, with page numbers: laid over the printed pages
// (join_pdf_documents), both engines honour the same templates. Throws
// FileError.
QByteArray paint_page_bands(const PageBands& bands, int pages, const QPageSize& page_size);

// Fills {page}, {pages}, {title}, {date} and {path}, in that order; nothing
// is escaped.
QString format_template(const QString& text, int page, int pages, const QString& title,
                        const QString& date, const QString& path);

} // namespace tavrin
