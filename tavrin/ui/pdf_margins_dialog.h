/*
 * Declares a settings dialog whose controls are filled from the store on construction and written
 * back by save(), which the save button triggers. The accessors hand out the live controls, so
 * outside code can read or change the form just as a user does. A change made that way reaches the
 * store only through save().
 */
#pragma once

#include "services/settings.h"

#include <QDialog>

// Forward declarations are enough here, as the class holds and returns only pointers to these
// widgets.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace tavrin {

// Edits every PDF and export setting in one form. Only stores them: each
// export reads them afresh when it starts.
class PdfMarginsDialog : public QDialog {
    Q_OBJECT

public:
    explicit PdfMarginsDialog(QWidget* parent = nullptr);

    // The pointers stay owned by the dialog's widget tree: callers must neither delete them nor
    // keep them longer than the dialog.
    QDoubleSpinBox* margin_left() const { return margin_left_; }
    QDoubleSpinBox* margin_top() const { return margin_top_; }
    QDoubleSpinBox* margin_right() const { return margin_right_; }
    QDoubleSpinBox* margin_bottom() const { return margin_bottom_; }
    QCheckBox* header_enabled() const { return header_enabled_; }
    QLineEdit* header_left() const { return header_left_; }
    QLineEdit* header_right() const { return header_right_; }
    QCheckBox* footer_enabled() const { return footer_enabled_; }
    QLineEdit* footer_left() const { return footer_left_; }
    QLineEdit* footer_right() const { return footer_right_; }
    QCheckBox* page_numbers() const { return page_numbers_; }
    QComboBox* theme() const { return theme_; }
    QComboBox* engine() const { return engine_; }
    QCheckBox* include_cover_file() const { return include_cover_file_; }
    QCheckBox* include_toc_file() const { return include_toc_file_; }
    QCheckBox* include_cover_dir() const { return include_cover_dir_; }
    QCheckBox* include_index_dir() const { return include_index_dir_; }
    QCheckBox* typeset_scripts() const { return typeset_scripts_; }
    QPushButton* btn_save() const { return btn_save_; }
    QPushButton* btn_cancel() const { return btn_cancel_; }

private:
    // Static because it touches no member: it only builds a box around the value it gets.
    static QDoubleSpinBox* spin(double value);
    void save();
    void apply_enabled_state();

    // Used by the constructor for loading and by save() for storing, so both go through the same
    // service.
    SettingsService settings_;
    QDoubleSpinBox* margin_left_ = nullptr;
    QDoubleSpinBox* margin_top_ = nullptr;
    QDoubleSpinBox* margin_right_ = nullptr;
    QDoubleSpinBox* margin_bottom_ = nullptr;
    QCheckBox* header_enabled_ = nullptr;
    QLineEdit* header_left_ = nullptr;
    QLineEdit* header_right_ = nullptr;
    QCheckBox* footer_enabled_ = nullptr;
    QLineEdit* footer_left_ = nullptr;
    QLineEdit* footer_right_ = nullptr;
    QCheckBox* page_numbers_ = nullptr;
    QComboBox* theme_ = nullptr;
    QComboBox* engine_ = nullptr;
    QCheckBox* include_cover_file_ = nullptr;
    QCheckBox* include_toc_file_ = nullptr;
    QCheckBox* include_cover_dir_ = nullptr;
    QCheckBox* include_index_dir_ = nullptr;
    QCheckBox* typeset_scripts_ = nullptr;
    // Both buttons are made by the form's layout helper, not by this class, which keeps them for
    // the accessors.
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

} // namespace tavrin
