#pragma once

#include "services/writing_aids.h"
#include "services/writing_settings.h"

#include <QTextCursor>

#include <vector>

class QInputMethodEvent;
class QKeyEvent;
class QKeySequence;
class QTextEdit;

namespace tavrin {

// The editor's writing aids at its keys: lists and quotes that continue on
// Enter, list items that move with Tab and Shift+Tab, pairs that close, and
// the keys that wrap the selection in emphasis or a link. Each change is one
// undo step. The rules are those of services/writing_aids; this class finds
// the line they apply to, keeps track of the closers it put in, and makes
// the change. Nothing happens inside fenced code but the pairs and the keys.
class WritingKeys {
public:
    explicit WritingKeys(QTextEdit& editor);

    void set_options(const WritingAidsOptions& options) { options_ = options; }
    const WritingAidsOptions& options() const { return options_; }

    // Whether an aid took the key; the editor handles it as usual when not.
    bool key_press(QKeyEvent& event);
    // Whether an aid took the text an input method committed: ¿, ¡ and «
    // come this way from some input methods instead of as a key.
    bool input_method(QInputMethodEvent& event);

    // The keys of the commands this class adds to the editor's own.
    static QKeySequence bold_key();
    static QKeySequence italic_key();
    static QKeySequence link_key();

private:
    bool typed(const QString& text);
    bool enter();
    bool shift(bool outdent);
    bool backspace();
    void emphasise(Emphasis kind);
    // Replaces the change's range counted from `base` in one undo step and
    // selects what it says.
    void apply(int base, const TextChange& change);
    bool closer_inserted_at(int position);
    void forget_closer_at(int position);

    QTextEdit& editor_;
    WritingAidsOptions options_;
    // Before each closer an aid put in, while it stays in its line.
    std::vector<QTextCursor> closers_;
};

// Lines up the pipe table at the editor's cursor in one undo step, the
// cursor staying in its cell. False, changing nothing, when the cursor is in
// no table.
bool align_table_at_cursor(QTextEdit& editor);

} // namespace tavrin
