/*
 * Puts together the HTML pages meant for printing and PDF export, and holds the small helpers they
 * need for numbers, dates, escaping and body replacement. A cover from make_cover_html is joined
 * with the index and the document by document_export_content, and wrap_pdf_html sets content of
 * this kind into a full page with margins, theme colours and a header and footer. That page opens
 * with plain_page_start, which with_page_libraries looks for when it exchanges the opening for one
 * that loads the libraries. The page break element is shared in the same way: it is written in one
 * place and found again by its exact text in another.
 */
#include "services/print_layout.h"

#include "services/file_paths.h"
#include "services/markdown/html_entities.h"
#include "services/markdown_renderer.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <charconv>
#include <cmath>

namespace tavrin {

namespace {

// document_export_content removes this exact text from a cover, so a cover has to be built with
// this constant. The class gets its effect from print_rules::page_break().
const QString page_break = QStringLiteral("<div class='pagebreak'></div>");

// The two themes differ only in colours; fonts, padding and layout come from print_rules and are
// the same for both.
const QString dark_print_rules = QStringLiteral(
    "body{background:#0d1117; color:#c9d1d9;}a{color:#79c0ff;}h1,h2,h3{color:#79c0ff;}"
    ".muted{color:#8b949e;}pre{background:#161b22;}th,td{border:1px solid #30363d;}");

const QString light_print_rules =
    QStringLiteral("body{background:#ffffff; color:#111;}a{color:#0969da;}h1,h2,h3{color:#1f4e79;}"
                   ".muted{color:#666;}pre{background:#f6f8fa;}th,td{border:1px solid #ccc;}");

} // namespace

// Text without both body tags is taken to be a fragment already and comes back whole.
QString extract_body_html(const QString& html) {
    if (!html.contains(QLatin1String("<body>")) || !html.contains(QLatin1String("</body>"))) {
        return html;
    }
    // Empty when the last "</body>" stands before the first "<body>".
    return page_body(html);
}

QString replace_body_html(const QString& html_doc, const QString& new_body_html) {
    const qsizetype start = html_doc.indexOf(QLatin1String("<body>"));
    const qsizetype end = html_doc.lastIndexOf(QLatin1String("</body>"));
    if (start < 0 || end < 0) {
        return new_body_html;
    }
    // Both tags stay: 6 is the length of "<body>", and the rest starts at "</body>" itself.
    return html_doc.left(start + 6) + new_body_html + html_doc.mid(end);
}

QString css_number(double value) {
    // Infinity and NaN would be written as words, which are no CSS numbers and would spoil the
    // rule they stand in.
    if (!std::isfinite(value)) {
        return QStringLiteral("0.0");
    }
    // Fixed notation, so that no exponent reaches the style sheet; shortest
    // round trip all the same.
    std::array<char, 512> buffer{};
    // Does not depend on the locale, so the decimal sign is a point. The largest double has 309
    // digits before the point, which the buffer holds.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer.data(), end - buffer.data())
                                        : QString::number(value, 'f', 1);
    // Whole numbers come out without a fraction and get one here: 18 becomes "18.0", while 12.5
    // stays "12.5".
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString export_date_text(const QDateTime& when) {
    // The case of the letters matters: MM is the month, mm the minutes, and HH the hour on a
    // 24-hour clock.
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString escape_html_text(const QString& text) {
    // The apostrophe is replaced after escape_html, which therefore never sees the ampersand of
    // the added "&#x27;". With it, the text can also stand in an attribute in single quotes.
    return escape_html(text).replace(QLatin1Char('\''), QLatin1String("&#x27;"));
}

namespace print_rules {

// CSS reads four margins clockwise from the top, hence top, right, bottom, left; another order
// would swap sides without any error.
QString page_margins(const PdfMargins& margins_mm) {
    return QStringLiteral("@page{margin:") + css_number(margins_mm.top) + QStringLiteral("mm ") +
           css_number(margins_mm.right) + QStringLiteral("mm ") + css_number(margins_mm.bottom) +
           QStringLiteral("mm ") + css_number(margins_mm.left) + QStringLiteral("mm;}");
}

QString body() {
    return QStringLiteral(
        "body{font-family:Segoe UI,Arial,sans-serif; font-size:12pt; padding:18px;}");
}

// Fixed boxes are repeated on every printed page but take no room in the flow, so wrap_pdf_html
// gives .pdf-body padding to keep the text clear of them.
QString header_footer() {
    return QStringLiteral(
        ".pdf-header,.pdf-footer{position:fixed; left:0; right:0; font-size:9pt;}"
        ".pdf-header{top:0; padding:6mm 8mm 0 8mm;}.pdf-footer{bottom:0; padding:0 8mm 6mm 8mm;}"
        ".pdf-hl{display:flex; justify-content:space-between; gap:12px;}"
        ".pdf-hl .left{flex:1 1 auto; text-align:left;}"
        ".pdf-hl .right{flex:0 0 auto; text-align:right; white-space:nowrap;}");
}

// Centres the title block vertically and stays below the full height, which leaves room for the
// break element that follows the cover.
QString cover() {
    return QStringLiteral(
        ".cover{display:flex; flex-direction:column; justify-content:center; height:92vh;}");
}

QString page_break() {
    return QStringLiteral(".pagebreak{page-break-after:always;}");
}

QString code() {
    return QStringLiteral(
        "code,pre{font-family:Consolas,Menlo,monospace;}pre{padding:10px; border-radius:6px; "
        "overflow:auto;}table{border-collapse:collapse;}th,td{padding:6px 8px;}");
}

} // namespace print_rules

// Inserts the content and the header and footer as markup, unchanged, so any plain text in them
// must have been escaped before. A theme that does not normalise to "dark" gets the light rules.
QString wrap_pdf_html(const QString& content, const PdfMargins& margins_mm, const QString& theme,
                      const QString& header_footer_html, double body_padding_top_mm,
                      double body_padding_bottom_mm) {
    const bool dark = normalise_pdf_theme(theme) == QLatin1String("dark");
    QString page;
    page.reserve(content.size() + header_footer_html.size() + 1500);
    // Without the libraries a print page runs no script at all.
    page += plain_page_start();
    page += QStringLiteral("<style>") + print_rules::page_margins(margins_mm) + print_rules::body();
    page += dark ? dark_print_rules : light_print_rules;
    page += print_rules::header_footer();
    page += QStringLiteral(".pdf-body{padding-top:") + css_number(body_padding_top_mm) +
            QStringLiteral("mm; padding-bottom:") + css_number(body_padding_bottom_mm) +
            QStringLiteral("mm;}");
    page += print_rules::cover() + print_rules::page_break() + print_rules::code() +
            QStringLiteral("</style></head><body>");
    page += header_footer_html;
    page +=
        QStringLiteral("<div class='pdf-body'>") + content + QStringLiteral("</div></body></html>");
    return page;
}

QString make_cover_html(const QString& title, const QString& path, const QString& date) {
    // File names may hold "&", "<" or a whole script element, and the web
    // engine runs scripts.
    return QStringLiteral("<div class='cover'><h1>") + escape_html_text(title) +
           QStringLiteral("</h1><div class='muted'>") + escape_html_text(path) +
           QStringLiteral("</div><div class='muted'>Generado: ") + escape_html_text(date) +
           QStringLiteral("</div></div>") + page_break;
}

QString cover_title(const QString& file_path) {
    const QFileInfo file(file_path);
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown")) {
        // Drops only the last suffix: "notes.v2.md" gives "notes.v2". Other kinds of file keep
        // theirs, so "main.cpp" stays whole.
        return file.completeBaseName();
    }
    return file.fileName();
}

// Gives a short folder name instead of the full path. With the root /w/docs, a file in /w/docs/a/b
// gives "a/b", one directly in the root gives "docs", and one elsewhere gives just the name of its
// own folder. Both paths are cleaned first, so that a trailing slash does not make equal folders
// differ.
QString cover_folder(const QString& file_path, const std::optional<QString>& workspace_root) {
    const QString folder = QDir::cleanPath(QFileInfo(file_path).absolutePath());
    if (workspace_root) {
        const QString root = QDir::cleanPath(*workspace_root);
        // Handled apart because the relative path from a folder to itself is ".", which says
        // nothing on a cover.
        if (folder == root) {
            return QFileInfo(root).fileName();
        }
        if (is_within(folder, root)) {
            return QDir::toNativeSeparators(QDir(root).relativeFilePath(folder));
        }
    }
    return QFileInfo(folder).fileName();
}

QString document_export_content(const QString& cover_html, const QString& toc_html,
                                const QString& body, bool page_breaks) {
    QString content;
    content.reserve(cover_html.size() + toc_html.size() + body.size() + 64);
    if (page_breaks) {
        content += cover_html;
    } else {
        // Works on a copy, since remove() changes the string it is called on.
        content += QString(cover_html).remove(page_break);
    }
    // A document without headings still gets the converter's empty list;
    // an "Índice" over nothing is no index.
    if (toc_html.contains(QLatin1String("<li"))) {
        content += QStringLiteral("<h1>Índice</h1>") + toc_html;
        // The break belongs to the index and is left out with it; otherwise a document without
        // headings would get an empty page.
        if (page_breaks) {
            content += page_break;
        }
    }
    content += body;
    return content;
}

// Exchanges only the opening of the page, so the print rules and the body behind it stay as they
// are. A page that does not begin with exactly the plain opening is returned unchanged.
QString with_page_libraries(const QString& print_page, const AssetUrls& assets,
                            const QString& theme) {
    const QString page_start = plain_page_start();
    if (!print_page.startsWith(page_start)) {
        return print_page;
    }
    const bool dark = normalise_pdf_theme(theme) == QLatin1String("dark");
    return page_head_start(assets, dark ? QStringLiteral("dark") : QStringLiteral("default")) +
           QStringView(print_page).mid(page_start.size());
}

} // namespace tavrin
