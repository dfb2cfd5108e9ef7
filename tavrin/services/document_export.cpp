#include "services/document_export.h"

#include "services/html_export.h"
#include "services/markdown_renderer.h"
#include "services/print_layout.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

PageBands document_page_bands(const DocumentPdfSettings& settings, const QString& file_path,
                              const QString& date) {
    return {settings.margins_mm, settings.header_footer, QFileInfo(file_path).fileName(), date,
            QDir::toNativeSeparators(file_path)};
}

QString document_cover_html(const QString& file_path, const std::optional<QString>& workspace_root,
                            const QString& date) {
    return make_cover_html(cover_title(file_path), cover_folder(file_path, workspace_root), date);
}

QString document_pdf_content(const QString& text, const QString& cover_html, bool with_toc) {
    // Only the body is printed: the page's own head, and so its theme, does
    // not matter here.
    const RenderResult result = MarkdownRenderer().render_html(text);
    return document_export_content(cover_html, with_toc ? result.toc_html : QString(),
                                   extract_body_html(result.html), true);
}

PdfExportRequest native_document_pdf_request(const QString& content, const QString& theme,
                                             const QString& output_path, const QString& base_dir,
                                             const PageBands& bands) {
    return native_pdf_request(wrap_pdf_html(content, bands.margins_mm, theme, QString()),
                              output_path, base_dir, bands);
}

QString web_document_pdf_page(const QString& content, const QString& theme, bool typeset_scripts,
                              const PageBands& bands, const AssetUrls& assets) {
    // The header and footer are stamped onto the printed pages, in room that
    // the margins keep for them.
    const QString page = wrap_pdf_html(
        content, margins_with_bands(bands.margins_mm, bands.settings), theme, QString());
    return typeset_scripts ? with_page_libraries(page, assets, theme) : page;
}

QString document_html_page(const QString& text, const DocumentHtmlSettings& settings) {
    // The page head, with the theme's styles and the page libraries, goes out
    // as it is.
    const RenderResult result =
        MarkdownRenderer().render_html(text, settings.theme, settings.assets);
    const QString body = document_export_content(settings.cover_html,
                                                 settings.include_toc ? result.toc_html : QString(),
                                                 extract_body_html(result.html), false);
    return embed_local_pictures(replace_body_html(result.html, body), settings.picture_folder);
}

} // namespace tavrin
