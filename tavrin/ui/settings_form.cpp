/*
 * Builds the widgets that settings dialogs have in common: the outer layout with its two buttons,
 * and a check box that starts in a given state.
 */
#include "ui/settings_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

SaveCancelButtons lay_out_settings_form(QDialog& dialog, QFormLayout* form,
                                        const std::function<void()>& save) {
    // Both buttons start without a parent; adding the row to the dialog's layout hands them to the
    // dialog, which then deletes them.
    const SaveCancelButtons buttons{new QPushButton(QStringLiteral("Guardar")),
                                    new QPushButton(QStringLiteral("Cancelar"))};
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(buttons.save);
    row->addWidget(buttons.cancel);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(row);

    // A click on "Guardar" does not close the dialog by itself: it stays open unless save accepts
    // it.
    QObject::connect(buttons.save, &QPushButton::clicked, &dialog, save);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

QCheckBox* check_box(const QString& label, bool checked) {
    auto* box = new QCheckBox(label);
    box->setChecked(checked);
    return box;
}

} // namespace tavrin
