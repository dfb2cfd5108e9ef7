#pragma once

#include "services/document_find.h"

#include <QDialog>
#include <QRect>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace tavrin {

// Finds and replaces in one editor's text, forwards from the cursor with one
// silent wrap to the start. Not modal, so typing in the editor goes on while
// it is open; closing only hides it, and its fields keep their values.
class FindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    FindReplaceDialog(QWidget* parent, QTextEdit* editor);

    // Puts the text in the find field, all of it selected so typing replaces it.
    void set_find_text(const QString& text);
    // True when a match is selected afterwards; says so when there is none.
    // A shown dialog that would cover the match it selects moves aside.
    bool find_next();
    // Replaces the selected match, if the selection is one, then finds the next.
    void replace_one();
    // Replaces every match as one undo step and reports how many.
    void replace_all();

    QLineEdit* find_field() const { return find_field_; }
    QLineEdit* replace_field() const { return replace_field_; }
    QCheckBox* case_box() const { return case_box_; }
    QCheckBox* whole_words_box() const { return whole_words_box_; }

    // The selection in the editor, in global coordinates.
    QRect selection_rect() const;

private:
    FindOptions options() const;
    void move_aside_of_selection();

    QTextEdit* editor_;
    QLineEdit* find_field_;
    QLineEdit* replace_field_;
    QCheckBox* case_box_;
    QCheckBox* whole_words_box_;
};

} // namespace tavrin
