#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QDialog;
class QFormLayout;
class QPushButton;

namespace tavrin {

// The pieces that the dialogs editing stored settings share.

struct SaveCancelButtons {
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
};

// Lays the dialog out: the form, then free space, then "Guardar" and
// "Cancelar" side by side at the right. "Guardar" calls save, which stores
// and accepts; "Cancelar" rejects.
SaveCancelButtons lay_out_settings_form(QDialog& dialog, QFormLayout* form,
                                        const std::function<void()>& save);

QCheckBox* check_box(const QString& label, bool checked);

} // namespace tavrin
