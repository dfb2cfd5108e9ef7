/*
 * Controls what enters the editor and how it gets there. Pastes and drops go to the taker first,
 * then through a length check, and only then in as plain text; keys and input method events are
 * offered to the writing keys before QTextEdit handles them. An insertion and the wrapping change
 * it causes share one edit block, so one undo takes back both.
 */
#include "ui/markdown_text_edit.h"

#include "services/text_stats.h"
#include "ui/dialogs.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tavrin {

void unwrap_unbreakable_lines(QTextDocument& document, int from, int to) {
    // A position past the end gives an invalid block, which matches no line in the loop, so the
    // walk then runs to the document's last line.
    const QTextBlock last = document.findBlock(to);
    for (QTextBlock block = document.findBlock(from); block.isValid();
         block = block.next()) {
        // The length first: copying out each of 100,000 short lines' text
        // would cost more than all the rest.
        const bool unwrapped =
            block.length() - 1 >= max_wrapped_run && shown_unwrapped(block.text());
        // A line already in the right state is left alone, so a second run over the same text
        // makes no edit.
        if (unwrapped != block.blockFormat().nonBreakableLines()) {
            QTextBlockFormat format;
            format.setNonBreakableLines(unwrapped);
            QTextCursor(block).mergeBlockFormat(format);
        }
        if (block == last) {
            break;
        }
    }
}

bool MarkdownTextEdit::taker_takes(const QMimeData* source) const {
    return source != nullptr && taker_.takes && taker_.takes(*source);
}

bool MarkdownTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return taker_takes(source) || (source != nullptr && source->hasText());
}

void MarkdownTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly()) {
        return;
    }
    if (taker_takes(source)) {
        taker_.take(*source);
        return;
    }
    const QString text = source->text();
    if (text.isEmpty()) {
        return;
    }
    const QTextCursor cursor = textCursor();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    // The line lengths that will remain around the insertion: with characters 3 to 5 of "abcdefgh"
    // selected, 3 stay before it and 3 after it.
    const QString refusal =
        insertion_refusal(cursor.selectionStart() - first.position(), text,
                          last.position() + last.length() - 1 - cursor.selectionEnd());
    if (!refusal.isEmpty()) {
        show_warning(this, refusal);
        return;
    }
    QTextCursor step = textCursor();
    step.beginEditBlock();
    // Read before the insertion, which removes the selection and moves the cursors in it.
    const int from = step.selectionStart();
    insertPlainText(text);
    unwrap_unbreakable_lines(*document(), from, textCursor().position());
    step.endEditBlock();
    ensureCursorVisible();
}

void MarkdownTextEdit::keyPressEvent(QKeyEvent* event) {
    if (writing_keys_.key_press(*event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MarkdownTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (writing_keys_.input_method(*event)) {
        event->accept();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

} // namespace tavrin
