#include "services/directory_page.h"

#include "services/html_export.h"
#include "services/markdown_renderer.h"
#include "services/pdf_exporter.h"
#include "services/print_layout.h"
#include "services/theme.h"

#include <QDir>
#include <QSet>
#include <QUrl>

namespace tavrin {

namespace {

const QString dark_rules = QStringLiteral(
    "body{background:#0d1117; color:#c9d1d9;}a{color:#79c0ff;}h1{color:#79c0ff;}"
    ".muted{color:#8b949e;}pre{background:#161b22;}th,td{border:1px solid #30363d;}");
const QString light_rules =
    QStringLiteral("body{background:#ffffff; color:#111;}a{color:#0969da;}h1{color:#1f4e79;}"
                   ".muted{color:#666;}pre{background:#f6f8fa;}th,td{border:1px solid #ccc;}");

const QString heading_rule = QStringLiteral("h1{margin-top:0;}");
const QString page_break = QStringLiteral("<div class='pagebreak'></div>");
// Qt's rich-text document gives an empty block's page break to the block after
// it, which would leave every file's heading alone at the foot of the page
// before; a block with a no-break space keeps the break where it belongs.
const QString native_page_break = QStringLiteral("<div class='pagebreak'>&#160;</div>");

QString page_start(const DirectoryPageSettings& page) {
    return page_head_start(page.assets, is_dark_theme(page.theme) ? QStringLiteral("dark")
                                                                  : QStringLiteral("default")) +
           QStringLiteral("<style>");
}

QString theme_rules(const QString& theme) {
    return is_dark_theme(theme) ? dark_rules : light_rules;
}

// Both pages escape the cover's folder: a folder name may hold "&", "<" or
// markup, and the web engine runs the page's scripts.
QString cover_html(const DirectoryPageSettings& page) {
    return QStringLiteral("<div class='cover'><h1>") + directory_export_title() +
           QStringLiteral("</h1><div class='muted'>") + escape_html_text(page.root_text) +
           QStringLiteral("</div><div class='muted'>Generado: ") + escape_html_text(page.date) +
           QStringLiteral("</div></div>");
}

QString index_items(const QStringList& anchors, const QStringList& headings) {
    QString items;
    for (qsizetype i = 0; i < anchors.size(); ++i) {
        items += QStringLiteral("<li><a href='#") + anchors[i] + QStringLiteral("'>") +
                 headings[i] + QStringLiteral("</a></li>");
    }
    return items;
}

struct Sections {
    QStringList anchors;
    QStringList headings;
    qsizetype body_size = 0;
};

Sections sections_of(const std::vector<DirectoryEntry>& files) {
    Sections sections;
    QStringList paths;
    for (const DirectoryEntry& file : files) {
        paths << file.relative_path;
        sections.headings << escape_html_text(file.relative_path);
        sections.body_size += file.body_html.size();
    }
    sections.anchors = unique_anchors(paths);
    return sections;
}

bool is_anchor_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-';
}

bool is_space(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

QString rebased(QStringView url, const QString& encoded_folder) {
    qsizetype cut = url.size();
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url[i] == u'?' || url[i] == u'#') {
            cut = i;
            break;
        }
    }
    const QStringView path = url.first(cut);
    QString joined = QDir::cleanPath(encoded_folder + u'/' + path.toString());
    if (path.endsWith(u'/') && !joined.endsWith(u'/')) {
        joined += u'/';
    }
    return joined + url.sliced(cut).toString();
}

} // namespace

QString directory_export_title() {
    return QStringLiteral("Exportación de directorio");
}

QString anchor_id(const QString& text) {
    const QString lowered = text.trimmed().toLower();
    QString slug;
    slug.reserve(lowered.size());
    bool in_run = false;
    for (const QChar c : lowered) {
        if (c == u'/' || c == u'\\') {
            slug += u'-';
            in_run = false;
        } else if (is_anchor_char(c)) {
            slug += c;
            in_run = false;
        } else if (!in_run) {
            slug += u'-';
            in_run = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = slug.size();
    while (start < end && slug[start] == u'-') {
        ++start;
    }
    while (end > start && slug[end - 1] == u'-') {
        --end;
    }
    if (start == end) {
        return QStringLiteral("file");
    }
    return QStringLiteral("file-") + slug.mid(start, end - start);
}

QStringList unique_anchors(const QStringList& relative_paths) {
    QStringList anchors;
    anchors.reserve(relative_paths.size());
    QSet<QString> taken;
    for (const QString& path : relative_paths) {
        const QString base = anchor_id(path);
        QString anchor = base;
        // A suffixed anchor can itself be some later file's own anchor
        // ("a-b.md-2"), so every candidate is checked against all taken ones.
        for (int n = 2; taken.contains(anchor); ++n) {
            anchor = base + u'-' + QString::number(n);
        }
        taken.insert(anchor);
        anchors << anchor;
    }
    return anchors;
}

bool is_relative_url(QStringView url) {
    if (url.isEmpty()) {
        return false;
    }
    const QChar first = url.front();
    if (first == u'/' || first == u'\\' || first == u'#' || first == u'?') {
        return false;
    }
    if (!first.isLetter() || first.unicode() > 127) {
        return true;
    }
    for (qsizetype i = 1; i < url.size(); ++i) {
        const char16_t c = url[i].unicode();
        if (c == ':') {
            return false;
        }
        const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                 (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
        if (!scheme_char) {
            return true;
        }
    }
    return true;
}

QString rewrite_url_attributes(const QString& html_text, const UrlRewrite& rewrite) {
    const QStringView html(html_text);
    const qsizetype n = html.size();
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = html.indexOf(u'<', i);
        if (open < 0 || open + 1 >= n) {
            break;
        }
        i = open + 1;
        if (!html[i].isLetter() || html[i].unicode() > 127) {
            continue;
        }
        const qsizetype tag_start = i;
        while (i < n && !is_space(html[i]) && html[i] != u'>' && html[i] != u'/') {
            ++i;
        }
        const QStringView tag = html.sliced(tag_start, i - tag_start);
        // The attributes, up to the tag's end.
        while (i < n) {
            while (i < n && (is_space(html[i]) || html[i] == u'/')) {
                ++i;
            }
            if (i >= n || html[i] == u'>') {
                break;
            }
            const qsizetype name_start = i;
            while (i < n && !is_space(html[i]) && html[i] != u'=' && html[i] != u'>' &&
                   html[i] != u'/') {
                ++i;
            }
            const QStringView name = html.sliced(name_start, i - name_start);
            qsizetype j = i;
            while (j < n && is_space(html[j])) {
                ++j;
            }
            if (j >= n || html[j] != u'=') {
                continue;
            }
            ++j;
            while (j < n && is_space(html[j])) {
                ++j;
            }
            if (j >= n) {
                i = j;
                break;
            }
            qsizetype value_start = j;
            qsizetype value_end = j;
            if (html[j] == u'"' || html[j] == u'\'') {
                const qsizetype close = html.indexOf(html[j], j + 1);
                value_start = j + 1;
                value_end = close < 0 ? n : close;
                i = close < 0 ? n : close + 1;
            } else {
                while (value_end < n && !is_space(html[value_end]) && html[value_end] != u'>') {
                    ++value_end;
                }
                i = value_end;
            }
            const bool url_attribute = name.compare(u"src", Qt::CaseInsensitive) == 0 ||
                                       name.compare(u"href", Qt::CaseInsensitive) == 0;
            if (!url_attribute) {
                continue;
            }
            // Browsers strip the white space around a URL attribute's value.
            qsizetype url_start = value_start;
            qsizetype url_end = value_end;
            while (url_start < url_end && is_space(html[url_start])) {
                ++url_start;
            }
            while (url_end > url_start && is_space(html[url_end - 1])) {
                --url_end;
            }
            const std::optional<QString> replaced =
                rewrite(tag, name, html.sliced(url_start, url_end - url_start));
            if (!replaced) {
                continue;
            }
            if (out.isEmpty()) {
                out.reserve(n + n / 16);
            }
            out += html.sliced(copied, url_start - copied);
            out += *replaced;
            copied = url_end;
        }
    }
    if (copied == 0) {
        return html_text;
    }
    out += html.sliced(copied);
    return out;
}

QString rebase_relative_urls(const QString& body_html, const QString& folder) {
    if (folder.isEmpty() || folder == QLatin1String(".")) {
        return body_html;
    }
    // Only characters that mean the same in a URL, in an HTML attribute
    // quoted either way and unquoted.
    const QString encoded_folder = QString::fromLatin1(QUrl::toPercentEncoding(folder, "/"));
    return rewrite_url_attributes(
        body_html, [&encoded_folder](QStringView, QStringView, QStringView url) {
            return is_relative_url(url) ? std::optional<QString>(rebased(url, encoded_folder))
                                        : std::nullopt;
        });
}

namespace {

// One piece of the PDF page: files [from, to) of the export. The first piece
// holds the cover and the index. A piece is laid out as the same pages of the
// whole page would be, so the body's margin and padding are kept only where
// the whole page has them: at its very start and at its very end.
QString pdf_page_piece(const std::vector<DirectoryEntry>& files, const Sections& sections,
                       std::size_t from, std::size_t to, const DirectoryPageSettings& page,
                       const PdfMargins& margins_mm, const PdfHeaderFooter& header_footer,
                       bool web_engine) {
    const bool first = from == 0;
    const bool last = to == files.size();
    const QString& breaks = web_engine ? page_break : native_page_break;

    qsizetype body_size = 0;
    for (std::size_t i = from; i < to; ++i) {
        body_size += files[i].body_html.size();
    }
    QString html;
    html.reserve(body_size + 8192 + static_cast<qsizetype>(files.size()) * 256);
    html += page_start(page);
    // The web engine's header and footer are stamped onto its printed pages,
    // in room that its margins keep for them; the native engine paints them
    // in its own bands.
    html += print_rules::page_margins(web_engine ? margins_with_bands(margins_mm, header_footer)
                                                 : margins_mm);
    html += print_rules::body() + theme_rules(page.theme) + heading_rule + print_rules::cover() +
            print_rules::page_break() + print_rules::code();
    if (!first) {
        html += QStringLiteral("body{margin-top:0; padding-top:0;}");
    }
    if (!last) {
        html += QStringLiteral("body{margin-bottom:0; padding-bottom:0;}");
    }
    html += QStringLiteral("</style></head><body>");
    if (first && page.include_cover) {
        html += cover_html(page) + breaks;
    }
    if (first && page.include_index) {
        html += QStringLiteral("<h1>Índice</h1><ul>") +
                index_items(sections.anchors, sections.headings) + QStringLiteral("</ul>") + breaks;
    }
    for (std::size_t i = from; i < to; ++i) {
        const auto at = static_cast<qsizetype>(i);
        html += QStringLiteral("<h1 id='") + sections.anchors[at] + QStringLiteral("'>") +
                sections.headings[at] + QStringLiteral("</h1>");
        html += files[i].body_html;
        if (i + 1 < to) {
            html += breaks;
        }
    }
    if (!(first && last)) {
        // The web engine writes a link to a place in the page only when the
        // page has an element of that name, and names a place only when the
        // page links to it. So the first piece, whose index links to every
        // file, holds stand-ins for the files of the other pieces, and every
        // other piece links to its own files; neither is laid out. Joined,
        // the index leads to the places the other pieces name.
        html += QStringLiteral("<div style='display:none'>");
        if (first) {
            for (std::size_t i = to; i < files.size(); ++i) {
                html += QStringLiteral("<span id='") + sections.anchors[static_cast<qsizetype>(i)] +
                        QStringLiteral("'></span>");
            }
        } else {
            for (std::size_t i = from; i < to; ++i) {
                html += QStringLiteral("<a href='#") + sections.anchors[static_cast<qsizetype>(i)] +
                        QStringLiteral("'></a>");
            }
        }
        html += QStringLiteral("</div>");
    }
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace

QString build_directory_pdf_page(const std::vector<DirectoryEntry>& files,
                                 const DirectoryPageSettings& page, const PdfMargins& margins_mm,
                                 const PdfHeaderFooter& header_footer, bool web_engine) {
    return pdf_page_piece(files, sections_of(files), 0, files.size(), page, margins_mm,
                          header_footer, web_engine);
}

QStringList build_directory_pdf_pieces(const std::vector<DirectoryEntry>& files,
                                       const DirectoryPageSettings& page,
                                       const PdfMargins& margins_mm,
                                       const PdfHeaderFooter& header_footer,
                                       qsizetype piece_chars) {
    const Sections sections = sections_of(files);
    QStringList pieces;
    std::size_t from = 0;
    qsizetype size = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const qsizetype file_size = files[i].body_html.size();
        if (i > from && size + file_size > piece_chars) {
            pieces << pdf_page_piece(files, sections, from, i, page, margins_mm, header_footer,
                                     true);
            from = i;
            size = 0;
        }
        size += file_size;
    }
    pieces << pdf_page_piece(files, sections, from, files.size(), page, margins_mm, header_footer,
                             true);
    return pieces;
}

QString build_directory_html_page(const std::vector<DirectoryEntry>& files,
                                  const DirectoryPageSettings& page) {
    const Sections sections = sections_of(files);
    QString html;
    html.reserve(sections.body_size + 8192 + static_cast<qsizetype>(files.size()) * 256);
    html += page_start(page);
    html += print_rules::body() + theme_rules(page.theme) + heading_rule + print_rules::cover() +
            print_rules::code();
    html += QStringLiteral("</style></head><body>");
    if (page.include_cover) {
        html += cover_html(page);
    }
    if (page.include_index) {
        html += QStringLiteral("<h1>Índice</h1><ul>") +
                index_items(sections.anchors, sections.headings) + QStringLiteral("</ul>");
    }
    // A link to another note of the export leads to its section.
    QHash<QString, QString> section_by_path;
    for (std::size_t i = 0; i < files.size(); ++i) {
        section_by_path.insert(QDir::fromNativeSeparators(files[i].relative_path),
                               sections.anchors[static_cast<qsizetype>(i)]);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto at = static_cast<qsizetype>(i);
        html += QStringLiteral("<h1 id='") + sections.anchors[at] + QStringLiteral("'>") +
                sections.headings[at] + QStringLiteral("</h1>");
        html += link_notes_to_sections(files[i].body_html, section_by_path);
    }
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace tavrin
