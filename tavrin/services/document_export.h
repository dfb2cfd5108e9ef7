#pragma once

#include "services/pdf_exporter.h"
#include "services/settings.h"
#include "services/vendor_assets.h"

#include <QString>

#include <optional>

namespace tavrin {

// The pages that one document's export makes of its text: the PDF's print
// page for either engine and the HTML page of a file or the clipboard. The
// caller reads the settings, the clock and the workspace; nothing here does,
// and only the HTML page reads the disk (the pictures it takes in).

// The PDF settings as one document's export reads them when it starts.
struct DocumentPdfSettings {
    const PdfMargins margins_mm;
    const PdfHeaderFooter header_footer;
    const QString theme;
    const bool include_cover;
    const bool include_toc;
    // The web engine prints; otherwise the native engine paints.
    const bool web_engine;
    // The web engine waits for formulas, diagrams and code colours before it
    // prints.
    const bool typeset_scripts;
};

// The bands of a document's PDF: its margins, header, footer and page
// numbers, with {title} the file name, {date} the given date and {path} the
// whole path as the platform writes it.
PageBands document_page_bands(const DocumentPdfSettings& settings, const QString& file_path,
                              const QString& date);

// The cover of a document's export: its name without a Markdown extension,
// its folder as cover_folder gives it, and the date.
QString document_cover_html(const QString& file_path, const std::optional<QString>& workspace_root,
                            const QString& date);

// What goes inside a document's print page: the cover (empty for none), the
// index when with_toc and the document has headings, and the rendered body,
// each part on pages of its own.
QString document_pdf_content(const QString& text, const QString& cover_html, bool with_toc);

// The native engine's request: the print page of content, its header,
// footer and page numbers painted by the engine inside the bands' margins.
// Relative pictures resolve from base_dir.
PdfExportRequest native_document_pdf_request(const QString& content, const QString& theme,
                                             const QString& output_path, const QString& base_dir,
                                             const PageBands& bands);

// The print page that the web engine prints: its margins leave room for the
// bands stamped onto the printed pages, and with typeset_scripts its head
// loads the page libraries from assets.
QString web_document_pdf_page(const QString& content, const QString& theme, bool typeset_scripts,
                              const PageBands& bands, const AssetUrls& assets);

// What a document's HTML page is made with besides its text.
struct DocumentHtmlSettings {
    const QString theme;      // the PDF theme: the page's head keeps its styles
    const QString cover_html; // empty for none; its page break is dropped
    const bool include_toc;
    const AssetUrls assets;
    // Where the document lies: its pictures go into the page from there.
    const QString picture_folder;
};

// The page of an HTML export or the clipboard: the rendered page with its
// head as the renderer makes it, and a body of the cover, the index and the
// document without page breaks. It is opened elsewhere, so the pictures go
// into it.
QString document_html_page(const QString& text, const DocumentHtmlSettings& settings);

} // namespace tavrin
