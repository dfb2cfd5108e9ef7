#pragma once

#include "services/settings.h"
#include "services/vendor_assets.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrin {

// The print page: the self-contained HTML document that a PDF export prints,
// and the pieces that go into it. Pure text functions; nothing here reads the
// settings, the clock or the disk.

// The text between the end of the first "<body>" and the start of the last
// "</body>"; the input unchanged when either tag is missing.
QString extract_body_html(const QString& html);

// The page with everything between its first "<body>" and last "</body>"
// replaced; new_body_html alone when either tag is missing.
QString replace_body_html(const QString& html_doc, const QString& new_body_html);

// A millimetre value for CSS: the shortest text that reads back as the same
// double, always with a fraction (12.0, 12.5, 0.0).
QString css_number(double value);

// "%Y-%m-%d %H:%M" of a local time, as covers, headers and footers show it.
QString export_date_text(const QDateTime& when);

// HTML-escapes &, <, >, " and '.
QString escape_html_text(const QString& text);

// Style rules that the print page and the workspace's combined page share,
// each exactly as it stands in the page.
namespace print_rules {
// "@page{margin:…;}" with the margins in CSS order: top, right, bottom, left.
QString page_margins(const PdfMargins& margins_mm);
QString body();
QString header_footer();
QString cover();
QString page_break();
// Code blocks and tables.
QString code();
} // namespace print_rules

// The print page around already rendered content.
QString wrap_pdf_html(const QString& content, const PdfMargins& margins_mm, const QString& theme,
                      const QString& header_footer_html, double body_padding_top_mm = 0.0,
                      double body_padding_bottom_mm = 0.0);

// The cover block of one document, ending with a page break. Title and path
// are escaped.
QString make_cover_html(const QString& title, const QString& path, const QString& date);

// What a document's cover calls it: its file name without a Markdown
// extension (".md", ".markdown", any case).
QString cover_title(const QString& file_path);

// Where a document's cover places it, without giving away the rest of the
// disk: its folder relative to the workspace (native separators), the
// workspace folder's name for a document at its top, and the folder's own
// name for a document outside it or without a workspace.
QString cover_folder(const QString& file_path, const std::optional<QString>& workspace_root);

// What goes inside the print page (or, without page breaks, an HTML
// export's body): the cover (empty for none), the table of contents under
// "Índice" (left out when it lists no heading) and the document's body.
QString document_export_content(const QString& cover_html, const QString& toc_html,
                                const QString& body, bool page_breaks);

// The print page with the page libraries and the page script in its head, so
// that the web engine typesets math, draws diagrams and colours code before
// printing. The page text itself is otherwise unchanged.
QString with_page_libraries(const QString& print_page, const AssetUrls& assets,
                            const QString& theme);

} // namespace tavrin
