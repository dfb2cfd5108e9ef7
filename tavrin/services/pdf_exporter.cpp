#include "services/pdf_exporter.h"

#include "services/file_paths.h"
#include "services/pending_file.h"
#include "services/text_file.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

namespace tavrin {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw FileError(text.toStdString());
}

// A font with every property set: whatever is left unset comes from the
// application's font, which the user may have made italic or bold for the
// editor, and the PDF must not follow it.
QFont print_font(double points) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    font.setPointSizeF(points);
    font.setStyle(QFont::StyleNormal);
    font.setWeight(QFont::Normal);
    font.setStretch(QFont::Unstretched);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setOverline(false);
    font.setCapitalization(QFont::MixedCase);
    font.setLetterSpacing(QFont::PercentageSpacing, 100.0);
    font.setWordSpacing(0.0);
    return font;
}

// Paints one band; texts are neither elided nor wrapped.
void draw_header_footer(QPainter& painter, const QRect& rect, int y_top, int height,
                        const QString& left, const QString& right) {
    if (height <= 0) {
        return;
    }
    QRect band = rect;
    band.setTop(y_top);
    band.setBottom(y_top + height);
    painter.save();
    painter.setFont(print_font(9));
    if (!left.isEmpty()) {
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, left);
    }
    if (!right.isEmpty()) {
        painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, right);
    }
    painter.restore();
}

// Qt's rich text makes no block of an empty element and hands its
// page-break-after to the block that follows, so the break would come one
// block late (the index heading on the cover page). An invisible character
// gives the break a block of its own.
//
// Qt's rich text draws no form controls, so the boxes of task-list items
// become the characters that look like them.
QString for_native_layout(const QString& html) {
    return QString(html)
        .replace(QLatin1String("<div class='pagebreak'></div>"),
                 QLatin1String("<div class='pagebreak'>&#8203;</div>"))
        .replace(QLatin1String("<input type=\"checkbox\" checked=\"\" disabled=\"\" />"),
                 QStringLiteral("\u2611"))
        .replace(QLatin1String("<input type=\"checkbox\" disabled=\"\" />"),
                 QStringLiteral("\u2610"));
}

struct BandTexts {
    bool header = false;
    bool footer = false;
    bool page_numbers = false;
    QString header_left;
    QString header_right;
    QString footer_left;
    QString footer_right;
    QString title;
    QString date;
    QString path;
};

BandTexts band_texts(const PdfExportRequest& request) {
    return {request.header_enabled, request.footer_enabled,
            request.page_numbers,   request.header_left,
            request.header_right,   request.footer_left,
            request.footer_right,   request.title,
            request.date,           request.path};
}

// Both bands of page n of pages; paint is the page less its margins, at the
// painter's origin.
void paint_bands(QPainter& painter, const QRect& paint, int header_h, int footer_h,
                 const BandTexts& texts, int n, int pages) {
    const auto fill = [&](const QString& text) {
        return format_template(text, n, pages, texts.title, texts.date, texts.path);
    };
    if (texts.header) {
        draw_header_footer(painter, paint, paint.top(), header_h, fill(texts.header_left),
                           fill(texts.header_right));
    }
    if (texts.footer || texts.page_numbers) {
        // A footer template that places a number itself gets no second one.
        const bool template_numbers =
            QString(texts.footer_left + texts.footer_right).contains(QLatin1String("{page"));
        QString right = fill(texts.footer_right);
        if (texts.page_numbers && !template_numbers) {
            if (!right.isEmpty()) {
                right += QLatin1Char(' ');
            }
            right += QStringLiteral("%1/%2").arg(n).arg(pages);
        }
        draw_header_footer(painter, paint, paint.bottom() - footer_h, footer_h,
                           fill(texts.footer_left), right);
    }
}

} // namespace

double header_band_mm(bool header_enabled) {
    return header_enabled ? 8.0 : 0.0;
}

double footer_band_mm(bool footer_enabled, bool page_numbers) {
    return footer_enabled || page_numbers ? 8.0 : 0.0;
}

PdfMargins margins_with_bands(const PdfMargins& margins_mm, const PdfHeaderFooter& settings) {
    return {margins_mm.left, margins_mm.top + header_band_mm(settings.header_enabled),
            margins_mm.right,
            margins_mm.bottom + footer_band_mm(settings.footer_enabled, settings.page_numbers)};
}

PdfExportRequest native_pdf_request(const QString& print_page, const QString& output_path,
                                    const QString& base_dir, const PageBands& bands) {
    const PdfHeaderFooter& header_footer = bands.settings;
    return {.html = print_page,
            .output_path = output_path,
            .base_dir = base_dir,
            .page_numbers = header_footer.page_numbers,
            .margins_mm = bands.margins_mm,
            .header_enabled = header_footer.header_enabled,
            .footer_enabled = header_footer.footer_enabled,
            .header_left = header_footer.header_left,
            .header_right = header_footer.header_right,
            .footer_left = header_footer.footer_left,
            .footer_right = header_footer.footer_right,
            .title = bands.title,
            .date = bands.date,
            .path = bands.path};
}

QByteArray paint_page_bands(const PageBands& bands, int pages, const QPageSize& page_size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        const PdfMargins& m = bands.margins_mm;
        writer.setPageLayout(QPageLayout(page_size, QPageLayout::Portrait,
                                         QMarginsF(m.left, m.top, m.right, m.bottom),
                                         QPageLayout::Millimeter));
        const int resolution = writer.resolution();
        const QRect paint(QPoint(0, 0), writer.pageLayout().paintRectPixels(resolution).size());
        const PdfHeaderFooter& s = bands.settings;
        const BandTexts texts{s.header_enabled, s.footer_enabled, s.page_numbers, s.header_left,
                              s.header_right,   s.footer_left,    s.footer_right, bands.title,
                              bands.date,       bands.path};
        const int header_h = mm_to_px(header_band_mm(s.header_enabled), resolution);
        const int footer_h = mm_to_px(footer_band_mm(s.footer_enabled, s.page_numbers), resolution);
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw FileError("No se pudieron dibujar la cabecera y el pie");
        }
        for (int i = 0; i < pages; ++i) {
            if (i > 0) {
                writer.newPage();
            }
            paint_bands(painter, paint, header_h, footer_h, texts, i + 1, pages);
        }
        painter.end();
    }
    return bytes;
}

int mm_to_px(double mm, int dpi) {
    return static_cast<int>(mm / 25.4 * dpi);
}

QString format_template(const QString& text, int page, int pages, const QString& title,
                        const QString& date, const QString& path) {
    QString out = text;
    out.replace(QLatin1String("{page}"), QString::number(page));
    out.replace(QLatin1String("{pages}"), QString::number(pages));
    out.replace(QLatin1String("{title}"), title);
    out.replace(QLatin1String("{date}"), date);
    out.replace(QLatin1String("{path}"), path);
    return out;
}

void PdfExporter::export_html_to_pdf(const PdfExportRequest& request) const {
    PendingFile pending(request.output_path);
    paint_pdf(request, pending.path());
    pending.commit();
}

void PdfExporter::paint_pdf(const PdfExportRequest& request, const QString& path) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    if (request.margins_mm) {
        const PdfMargins& m = *request.margins_mm;
        printer.setPageMargins(QMarginsF(m.left, m.top, m.right, m.bottom),
                               QPageLayout::Millimeter);
    }

    QTextDocument document;
    // Laid out for the printer: against the screen's resolution, point sizes
    // would come out a dozen times too small on a 1200 dpi page.
    document.documentLayout()->setPaintDevice(&printer);
    if (request.base_dir) {
        document.setBaseUrl(QUrl::fromLocalFile(canonical_path(*request.base_dir) + QLatin1Char('/')));
    }
    document.setDefaultFont(print_font(12));
    document.setHtml(for_native_layout(request.html));

    const int resolution = printer.resolution();
    // The painter's origin is the top left of the printable area, not of the
    // sheet, so the paint rectangle is used at the origin: placed where the
    // page layout puts it, the margins would count twice and push the text
    // and the footer off the sheet.
    const QRect paint(QPoint(0, 0), printer.pageLayout().paintRectPixels(resolution).size());
    const int header_h = mm_to_px(header_band_mm(request.header_enabled), resolution);
    const int footer_h =
        mm_to_px(footer_band_mm(request.footer_enabled, request.page_numbers), resolution);
    QRect content = paint;
    content.setTop(paint.top() + header_h);
    content.setBottom(paint.bottom() - footer_h);
    document.setPageSize(content.size());

    QPainter painter;
    if (!painter.begin(&printer)) {
        fail(QStringLiteral("No se pudo empezar a escribir el PDF en %1")
                 .arg(QDir::toNativeSeparators(request.output_path)));
    }
    try {
        const int pages = std::max(1, document.pageCount());
        const BandTexts texts = band_texts(request);
        for (int i = 0; i < pages; ++i) {
            if (i > 0 && !printer.newPage()) {
                fail(QStringLiteral("No se pudo añadir una página al PDF %1")
                         .arg(QDir::toNativeSeparators(request.output_path)));
            }
            painter.save();
            painter.translate(content.left(), content.top() - i * content.height());
            document.drawContents(
                &painter, QRectF(0, i * content.height(), content.width(), content.height()));
            painter.restore();
            paint_bands(painter, paint, header_h, footer_h, texts, i + 1, pages);
        }
    } catch (...) {
        // The printer closes the file as far as it got; the pending file
        // then goes, and the target stays as it was.
        painter.end();
        throw;
    }
    if (!painter.end()) {
        fail(QStringLiteral("No se pudo terminar el PDF %1")
                 .arg(QDir::toNativeSeparators(request.output_path)));
    }
}

} // namespace tavrin
