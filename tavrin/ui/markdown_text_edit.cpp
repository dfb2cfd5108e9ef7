#include "ui/markdown_text_edit.h"

#include "services/text_stats.h"
#include "ui/dialogs.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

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
    const QTextCursor cursor = textCursor();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    const QString refusal =
        insertion_refusal(cursor.selectionStart() - first.position(), text,
                          last.position() + last.length() - 1 - cursor.selectionEnd());
    if (!refusal.isEmpty()) {
        show_warning(this, refusal);
        return;
    }
    insertPlainText(text);
    ensureCursorVisible();
}

} // namespace tavrin
