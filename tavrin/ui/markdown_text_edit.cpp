#include "ui/markdown_text_edit.h"

#include <QMimeData>

namespace tavrin {

bool MarkdownTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && source->hasText();
}

void MarkdownTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly()) {
        return;
    }
    const QString text = source->text();
    if (text.isEmpty()) {
        return;
    }
    insertPlainText(text);
    ensureCursorVisible();
}

} // namespace tavrin
