#include "services/document_text.h"

#include <QTextDocument>

namespace tavrin {

QString document_text(const QTextDocument& document) {
    // A plain-text document has no frames, so the raw text differs from the
    // written one only by its paragraph separators.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace tavrin
