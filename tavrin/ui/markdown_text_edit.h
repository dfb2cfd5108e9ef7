#pragma once

#include "ui/document/writing_keys.h"

#include <QTextEdit>

#include <functional>

class QTextDocument;

namespace tavrin {

// Shows unwrapped the lines between the two positions that hold a stretch
// with nowhere to break on (shown_unwrapped), and wrapped again those that no
// longer do, through the lines' block formats: an edit of the document, which
// the caller makes part of its own edit or clears from the undo history.
void unwrap_unbreakable_lines(QTextDocument& document, int from, int to);

// The document's editor: a QTextEdit that takes in only plain text, whatever
// a paste or a drop offers.
//
// Qt's own insertion reads the first of the offered formats without looking
// whether there is one; an X clipboard that nobody owns offers none, and a
// paste then crashed the program. Asking for the text alone never does.
// A paste or a drop that would make a line longer than the editor takes is
// refused with a warning, as opening such a file is. A paste that brings a
// stretch with nowhere to break on shows its line unwrapped, in the same undo
// step.
class MarkdownTextEdit : public QTextEdit {
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

    WritingKeys& writing_keys() { return writing_keys_; }

    // Offered every paste and drop before the text: when takes() says yes,
    // take() has it instead (pictures and files, say), and no text goes in.
    struct MimeTaker {
        std::function<bool(const QMimeData&)> takes;
        std::function<void(const QMimeData&)> take;
    };
    void set_mime_taker(MimeTaker taker) { taker_ = std::move(taker); }

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool taker_takes(const QMimeData* source) const;

    WritingKeys writing_keys_{*this};
    MimeTaker taker_;
};

} // namespace tavrin
