#pragma once

#include <QObject>

#include <functional>

class QRegularExpression;
class QTextEdit;
class QWidget;

namespace tavrin {

class FindReplaceDialog;

// Moving about the document's text: to a line, a place, a heading, the next
// match of the find dialog; and replacing every match at once. Each command
// waits first for a large file's text still on its way.
class DocumentNavigation : public QObject {
    Q_OBJECT

public:
    // owner is the sub-window: the parent of the questions and of the find
    // dialog. wait_for_text returns once the whole text is in the editor;
    // show_editor brings the editor's tab forward.
    DocumentNavigation(QWidget* owner, QTextEdit* editor, std::function<void()> wait_for_text,
                       std::function<void()> show_editor);

    // Asks for a line number and goes there; a line past the end is the last.
    void go_to_line();
    // 1-based line and column; a line past the last changes nothing.
    void select_at(int line, int col, int length);
    // False, leaving the cursor alone, when no heading has the anchor.
    bool show_heading(const QString& anchor);
    // Scrolls the editor so that the cursor's line stands at its top.
    void scroll_cursor_to_top();
    void open_find();
    void find_next();
    // One undo step; the number of replacements.
    int replace_in_text(const QRegularExpression& pattern, const QString& replacement);

private:
    QTextEdit* loaded_editor();
    FindReplaceDialog* find_dialog();

    QWidget* owner_;
    QTextEdit* editor_;
    std::function<void()> wait_for_text_;
    std::function<void()> show_editor_;
    FindReplaceDialog* find_dialog_ = nullptr; // made on first use
};

} // namespace tavrin
