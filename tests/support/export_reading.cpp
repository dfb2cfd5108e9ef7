/*
 * Reads exported files back for tests, mostly by running command-line tools and taking their
 * standard output. The PDF readers all end in run_tool, whose empty answer stands for failure, and
 * pdf_pages splits what pdf_text returns.
 */
#include "export_reading.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>

namespace tavrin::testing {

QString run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a tool that is not
    // installed gives the same empty text as one that fails.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdf_text(const QString& path, PdfText layout) {
    QStringList arguments{path, QStringLiteral("-")};
    if (layout == PdfText::as_printed) {
        arguments.prepend(QStringLiteral("-layout"));
    }
    return run_tool(QStringLiteral("pdftotext"), arguments);
}

QStringList pdf_pages(const QString& path, PdfText layout) {
    // "A\fB\f" splits into "A", "B" and an empty piece, which is dropped below. A failed run gives
    // one empty piece and so no pages.
    QStringList pages = pdf_text(path, layout).split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

int pdf_image_count(const QString& path) {
    const QString listing = run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // A PDF without pictures still gets the header lines, so an empty listing means failure, not
    // zero.
    if (listing.isEmpty()) {
        return -1;
    }
    // Two header lines, then one line per picture.
    return static_cast<int>(listing.trimmed().split(QLatin1Char('\n')).size()) - 2;
}

QStringList part_files(const QString& folder) {
    // Without QDir::Hidden, names that begin with a dot would be left out.
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

QStringList item_texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts << list->item(row)->text();
    }
    return texts;
}

} // namespace tavrin::testing
