#include "services/pdf_exporter.h"

#include "services/file_paths.h"
#include "services/pending_file.h"
#include "services/text_file.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

namespace tavrin {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw FileError(text.toStdString());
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
    painter.setFont(QFont(QStringLiteral("Segoe UI"), 9));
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
QString with_native_page_breaks(const QString& html) {
    return QString(html).replace(QLatin1String("<div class='pagebreak'></div>"),
                                 QLatin1String("<div class='pagebreak'>&#8203;</div>"));
}

} // namespace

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
    document.setHtml(with_native_page_breaks(request.html));

    const int resolution = printer.resolution();
    // The painter's origin is the top left of the printable area, not of the
    // sheet, so the paint rectangle is used at the origin: placed where the
    // page layout puts it, the margins would count twice and push the text
    // and the footer off the sheet.
    const QRect paint(QPoint(0, 0), printer.pageLayout().paintRectPixels(resolution).size());
    const int header_h = request.header_enabled ? mm_to_px(8.0, resolution) : 0;
    const int footer_h =
        request.footer_enabled || request.page_numbers ? mm_to_px(8.0, resolution) : 0;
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
        const bool template_numbers =
            QString(request.footer_left + request.footer_right).contains(QLatin1String("{page"));
        const auto fill = [&](const QString& text, int page) {
            return format_template(text, page, pages, request.title, request.date, request.path);
        };
        for (int i = 0; i < pages; ++i) {
            const int n = i + 1;
            if (i > 0 && !printer.newPage()) {
                fail(QStringLiteral("No se pudo añadir una página al PDF %1")
                         .arg(QDir::toNativeSeparators(request.output_path)));
            }
            if (request.header_enabled) {
                draw_header_footer(painter, paint, paint.top(), header_h,
                                   fill(request.header_left, n), fill(request.header_right, n));
            }
            painter.save();
            painter.translate(content.left(), content.top() - i * content.height());
            document.drawContents(
                &painter, QRectF(0, i * content.height(), content.width(), content.height()));
            painter.restore();
            if (request.footer_enabled || request.page_numbers) {
                QString right = fill(request.footer_right, n);
                if (request.page_numbers && !template_numbers) {
                    if (!right.isEmpty()) {
                        right += QLatin1Char(' ');
                    }
                    right += QStringLiteral("%1/%2").arg(n).arg(pages);
                }
                draw_header_footer(painter, paint, paint.bottom() - footer_h, footer_h,
                                   fill(request.footer_left, n), right);
            }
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
