#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

namespace tavrin::testing {

// What the export tests read back: a PDF through poppler's tools, the
// temporary files an export may leave, the rows of the export dialog's list.

// What a command-line tool prints; empty when it fails.
QString run_tool(const QString& program, const QStringList& arguments);

// How pdftotext lays out a PDF's text.
enum class PdfText {
    as_printed,    // lines as they stand on the page (-layout)
    reading_order, // words in the order they are read
};

// The PDF's text, pages ending in form feeds; nothing when pdftotext fails.
QString pdf_text(const QString& path, PdfText layout = PdfText::as_printed);

// One text per page.
QStringList pdf_pages(const QString& path, PdfText layout = PdfText::as_printed);

// How many pictures the PDF holds; -1 when pdfimages fails.
int pdf_image_count(const QString& path);

// Leftovers in folder of the temporary files that exports write first.
QStringList part_files(const QString& folder);

// The texts of the list's rows, top to bottom.
QStringList item_texts(const QListWidget* list);

} // namespace tavrin::testing
