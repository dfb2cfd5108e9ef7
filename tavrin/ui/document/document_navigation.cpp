#include "ui/document/document_navigation.h"

#include "services/document_text.h"
#include "services/outline.h"
#include "services/search_in_files.h"
#include "ui/dialogs.h"
#include "ui/find_replace_dialog.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace tavrin {

DocumentNavigation::DocumentNavigation(QWidget* owner, QTextEdit* editor,
                                       std::function<void()> wait_for_text,
                                       std::function<void()> show_editor)
    : QObject(owner)
    , owner_(owner)
    , editor_(editor)
    , wait_for_text_(std::move(wait_for_text))
    , show_editor_(std::move(show_editor)) {}

QTextEdit* DocumentNavigation::loaded_editor() {
    wait_for_text_();
    return editor_;
}

void DocumentNavigation::go_to_line() {
    QTextEdit* editor = loaded_editor();
    const int current = editor->textCursor().blockNumber() + 1;
    const int lines = std::max(1, editor->document()->blockCount());
    // The box takes any number: bounded by the line count, it would refuse
    // the digits past that bound as they are typed, and 9999 in a note of 32
    // lines would go to line 9. A line past the end is the last one.
    const std::optional<int> line = dialogs().int_input(
        owner_, {QStringLiteral("Tavrin"), QStringLiteral("Ir a la línea"), current, 1,
                 std::numeric_limits<int>::max(), 1});
    if (line) {
        select_at(std::min(*line, lines), 1, 0);
    }
}

void DocumentNavigation::select_at(int line, int col, int length) {
    QTextEdit* editor = loaded_editor();
    line = std::max(1, line);
    col = std::max(1, col);
    length = std::max(0, length);
    const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
    if (!block.isValid()) {
        return;
    }
    const int target = block.position() + col - 1;
    QTextCursor cursor = editor->textCursor();
    // A position past the end of the document is refused, and the cursor
    // stays where it was for that step.
    cursor.setPosition(target);
    if (length > 0) {
        cursor.setPosition(target + length, QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
    show_editor_();
    editor->setFocus();
}

bool DocumentNavigation::show_heading(const QString& anchor) {
    QTextEdit* editor = loaded_editor();
    const std::optional<int> line = anchor_line(document_text(*editor->document()), anchor);
    if (!line) {
        return false;
    }
    const QTextBlock block = editor->document()->findBlockByNumber(*line - 1);
    select_at(*line, 1, block.isValid() ? block.length() - 1 : 0);
    scroll_cursor_to_top();
    return true;
}

void DocumentNavigation::scroll_cursor_to_top() {
    // The editor only scrolled far enough to show the heading, at the bottom
    // edge when it came from below; a jump should show what follows it.
    QScrollBar* bar = editor_->verticalScrollBar();
    const int margin = static_cast<int>(editor_->document()->documentMargin());
    bar->setValue(bar->value() + editor_->cursorRect().top() - margin);
}

FindReplaceDialog* DocumentNavigation::find_dialog() {
    if (find_dialog_ == nullptr) {
        find_dialog_ = new FindReplaceDialog(owner_, editor_);
    }
    return find_dialog_;
}

void DocumentNavigation::open_find() {
    QTextEdit* editor = loaded_editor();
    FindReplaceDialog* dialog = find_dialog();
    const QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        dialog->set_find_text(cursor.selectedText());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void DocumentNavigation::find_next() {
    QTextEdit* editor = loaded_editor();
    FindReplaceDialog* dialog = find_dialog();
    // While the dialog is open its find field rules, whatever is selected.
    const QTextCursor cursor = editor->textCursor();
    if (!dialog->isVisible() && cursor.hasSelection()) {
        dialog->set_find_text(cursor.selectedText());
    }
    dialog->find_next();
}

int DocumentNavigation::replace_in_text(const QRegularExpression& pattern,
                                        const QString& replacement) {
    QTextEdit* editor = loaded_editor();
    const Replaced replaced =
        replace_matches(document_text(*editor->document()), pattern, replacement);
    if (replaced.count == 0) {
        return 0;
    }
    const int position = editor->textCursor().position();
    QTextCursor cursor(editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(replaced.text);
    cursor.endEditBlock();
    cursor.setPosition(std::min(position, static_cast<int>(replaced.text.size())));
    editor->setTextCursor(cursor);
    return replaced.count;
}

} // namespace tavrin
