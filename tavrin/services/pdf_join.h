#pragma once

#include <QByteArray>
#include <QList>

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

} // namespace tavrin
