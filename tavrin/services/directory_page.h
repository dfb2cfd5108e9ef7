#pragma once

#include "services/settings.h"
#include "services/vendor_assets.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

// The combined page of a workspace export: an optional cover, an optional
// index that links to every file's section, and each file's rendered body
// under a heading. Pure text functions; the caller reads the files, the
// settings and the clock.

// One file of the export, already rendered.
struct DirectoryEntry {
    const QString relative_path; // as the user sees it: native separators
    const QString body_html;     // references already resolvable from the workspace
};

// "file-" and the path's slug: lower-cased, separators and every run of
// characters outside [a-zA-Z0-9_-] turned into "-"; "file" when nothing is
// left. Two paths may give the same anchor.
QString anchor_id(const QString& text);

// The anchors of one export, in the files' order: each file's anchor_id,
// with "-2", "-3", … appended to a file whose anchor an earlier one took, so
// that every index entry leads to its own file.
QStringList unique_anchors(const QStringList& relative_paths);

// Calls rewrite with the tag name, the attribute name and the URL (white
// space around it stripped) of every src and href attribute in the tags of
// html, and puts what it returns in place of the URL (which must then be
// safe inside the attribute's quotes); absent keeps the URL.
using UrlRewrite =
    std::function<std::optional<QString>(QStringView tag, QStringView attribute, QStringView url)>;
QString rewrite_url_attributes(const QString& html, const UrlRewrite& rewrite);

// Whether a URL in a page is relative to the page's folder: not empty, not
// rooted, not a fragment or query of the page itself, and without a scheme
// (which also keeps a Windows drive letter, "c:", as it is).
bool is_relative_url(QStringView url);

// Rewrites the relative src and href values in the tags of a file's body so
// that they resolve from the workspace folder instead of the file's folder.
// folder: the file's folder relative to the workspace, with "/" separators,
// empty for a file at the top. Absolute paths, scheme URLs (data:, http:,
// mailto:, a drive letter) and bare fragments or queries stay as they are.
QString rebase_relative_urls(const QString& body_html, const QString& folder);

// What both pages share besides the files.
struct DirectoryPageSettings {
    const QString root_text; // the workspace folder as the user sees it
    const QString theme;     // the PDF theme setting, any case
    const bool include_cover;
    const bool include_index;
    const QString date; // export_date_text of the export's start
    const AssetUrls assets;
};

// The PDF page. web_engine: the page's margins keep room for the header and
// footer that are stamped onto the web engine's printed pages
// (margins_with_bands); the native engine paints its own bands inside the
// margins, and its page breaks hold a no-break space so that its layout
// breaks after them rather than after the heading that follows.
QString build_directory_pdf_page(const std::vector<DirectoryEntry>& files,
                                 const DirectoryPageSettings& page, const PdfMargins& margins_mm,
                                 const PdfHeaderFooter& header_footer, bool web_engine);

// The web engine's PDF page cut into pieces of whole files, each a page of
// its own that is printed alone; the PDFs joined in order give the PDF of the
// whole page, with its index links. The web engine's printing time grows with
// the square of a page's size, so hundreds of files printed as one page take
// many minutes. piece_chars: a piece holds files of at most that many
// characters of body, and at least one file. One piece is the whole page.
QStringList build_directory_pdf_pieces(const std::vector<DirectoryEntry>& files,
                                       const DirectoryPageSettings& page,
                                       const PdfMargins& margins_mm,
                                       const PdfHeaderFooter& header_footer, qsizetype piece_chars);

// The HTML page: no @page rule, no page breaks, no header or footer.
QString build_directory_html_page(const std::vector<DirectoryEntry>& files,
                                  const DirectoryPageSettings& page);

// The title the export gives its cover and its header and footer.
QString directory_export_title();

} // namespace tavrin
