#pragma once

#include <QTextEdit>

namespace tavrin {

// The document's editor: a QTextEdit that takes in only plain text, whatever
// a paste or a drop offers.
//
// Qt's own insertion reads the first of the offered formats without looking
// whether there is one; an X clipboard that nobody owns offers none, and a
// paste then crashed the program. Asking for the text alone never does.
// A paste or a drop that would make a line longer than the editor takes is
// refused with a warning, as opening such a file is.
class MarkdownTextEdit : public QTextEdit {
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace tavrin
