#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <stdexcept>

namespace tavrin {

// A PDF that join_pdf_documents cannot read; what() is readable text.
class PdfJoinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One PDF holding every page of the given documents, in their order. The
// documents are whole files with a classic cross-reference table, as the web
// engine and Qt's PDF writer make them (no object streams, no encryption, no
// incremental updates). The named destinations of all documents are kept, so
// a link in one document to a place named in another leads there; a name
// defined twice keeps its first place. The first document gives the file's
// information dictionary. Throws PdfJoinError.
QByteArray join_pdf_documents(const QList<QByteArray>& documents);

// Makes the PDF of a layer laid over every page of a joined document: given
// the number of pages, a document of exactly that many pages, of Qt's PDF
// writer or of the same kind as the documents.
using PdfPageLayer = std::function<QByteArray(int pages)>;

// The same, with each page of layer(pages) drawn over the joined page of the
// same number, at the same place (both pages' lower left corners meet); the
// layer's page keeps its own fonts and images. Throws PdfJoinError, also when
// the layer's page count differs.
QByteArray join_pdf_documents(const QList<QByteArray>& documents, const PdfPageLayer& layer);

} // namespace tavrin
