#pragma once

#include <QString>

class QTextDocument;

namespace tavrin {

// The document's characters exactly as typed, with "\n" between paragraphs.
// Unlike QTextDocument::toPlainText, which turns a no-break space into a
// space and a line separator (U+2028) into a line break, it keeps every
// character, so that what is saved is what the user wrote.
QString document_text(const QTextDocument& document);

} // namespace tavrin
