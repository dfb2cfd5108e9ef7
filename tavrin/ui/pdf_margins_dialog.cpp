/*
 * Builds a form from the stored PDF settings and writes it back when the save button is pressed.
 * The constructor loads the values, creates controls that already show them, and ties the header
 * and footer texts to their check boxes. save() reads the controls, stores what they hold and
 * closes the dialog as accepted. Nothing is written before save(), so cancelling leaves the store
 * as it was.
 */
#include "ui/pdf_margins_dialog.h"

#include "services/theme.h"
#include "ui/settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

#include <algorithm>

namespace tavrin {

PdfMarginsDialog::PdfMarginsDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Márgenes PDF"));
    // The form needs more height than this; its minimum size wins when shown.
    resize(360, 220);

    // Loaded once, here: a change made to the store while the dialog is open does not show, and
    // saving overwrites it with the values of the form.
    const PdfMargins margins = settings_.load_pdf_margins_mm();
    const QString stored_engine = settings_.load_pdf_engine();
    const QString stored_theme = settings_.load_pdf_theme();
    const PdfStructure structure = settings_.load_pdf_structure();
    const PdfHeaderFooter header_footer = settings_.load_pdf_header_footer();

    margin_left_ = spin(margins.left);
    margin_top_ = spin(margins.top);
    margin_right_ = spin(margins.right);
    margin_bottom_ = spin(margins.bottom);

    header_enabled_ = check_box(QStringLiteral("Cabecera"), header_footer.header_enabled);
    header_left_ = new QLineEdit(header_footer.header_left);
    header_right_ = new QLineEdit(header_footer.header_right);
    footer_enabled_ = check_box(QStringLiteral("Pie"), header_footer.footer_enabled);
    footer_left_ = new QLineEdit(header_footer.footer_left);
    footer_right_ = new QLineEdit(header_footer.footer_right);
    page_numbers_ = check_box(QStringLiteral("Numeración de páginas"), header_footer.page_numbers);

    theme_ = new QComboBox;
    // The second argument is the key that save() stores, so the visible text can be reworded
    // freely. The order matters as well: the index chosen below counts on light being 0 and dark
    // being 1.
    theme_->addItem(QStringLiteral("Claro"), QStringLiteral("light"));
    theme_->addItem(QStringLiteral("Oscuro"), QStringLiteral("dark"));
    // The store returns the theme as written by hand, so "DARK" counts too.
    theme_->setCurrentIndex(is_dark_theme(stored_theme) ? 1 : 0);

    // All three engines are offered even without the web engine: an export
    // then falls back to the native one.
    engine_ = new QComboBox;
    engine_->addItem(QStringLiteral("Auto"), QStringLiteral("auto"));
    engine_->addItem(QStringLiteral("QtWebEngine"), QStringLiteral("webengine"));
    engine_->addItem(QStringLiteral("Nativo (QPrinter)"), QStringLiteral("printer"));
    // findData() gives -1 for a name that is not in the list, which would leave the box empty;
    // max() turns that into 0, so an unknown engine shows as "Auto" and is stored as "auto" on
    // saving.
    engine_->setCurrentIndex(std::max(0, engine_->findData(stored_engine)));

    include_cover_file_ =
        check_box(QStringLiteral("Portada (exportación de archivo)"), structure.include_cover_file);
    include_toc_file_ =
        check_box(QStringLiteral("Índice (exportación de archivo)"), structure.include_toc_file);
    include_cover_dir_ = check_box(QStringLiteral("Portada (exportación de directorio)"),
                                   structure.include_cover_dir);
    include_index_dir_ = check_box(QStringLiteral("Índice (exportación de directorio)"),
                                   structure.include_index_dir);
    // A setting of its own, not a part of PdfStructure, so it is loaded and saved by separate
    // calls.
    typeset_scripts_ =
        check_box(QStringLiteral("Tipografiar matemáticas, diagramas y código (motor web)"),
                  settings_.load_pdf_typeset_scripts());

    connect(header_enabled_, &QCheckBox::toggled, header_left_, &QLineEdit::setEnabled);
    connect(header_enabled_, &QCheckBox::toggled, header_right_, &QLineEdit::setEnabled);
    connect(footer_enabled_, &QCheckBox::toggled, footer_left_, &QLineEdit::setEnabled);
    connect(footer_enabled_, &QCheckBox::toggled, footer_right_, &QLineEdit::setEnabled);
    // toggled() is emitted only on a change, and the boxes got their state before the connections
    // were made, so the fields need this first pass.
    apply_enabled_state();

    // The controls were made without a parent; a Qt layout gives its widgets to the widget it is
    // installed on, which then owns them. A control left out of the form would have no owner.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Izquierda (mm)"), margin_left_);
    form->addRow(QStringLiteral("Arriba (mm)"), margin_top_);
    form->addRow(QStringLiteral("Derecha (mm)"), margin_right_);
    form->addRow(QStringLiteral("Abajo (mm)"), margin_bottom_);
    form->addRow(header_enabled_);
    form->addRow(QStringLiteral("Cabecera izquierda"), header_left_);
    form->addRow(QStringLiteral("Cabecera derecha"), header_right_);
    form->addRow(footer_enabled_);
    form->addRow(QStringLiteral("Pie izquierda"), footer_left_);
    form->addRow(QStringLiteral("Pie derecha"), footer_right_);
    form->addRow(page_numbers_);
    form->addRow(QStringLiteral("Tema PDF"), theme_);
    form->addRow(QStringLiteral("Motor de exportación"), engine_);
    form->addRow(include_cover_file_);
    form->addRow(include_toc_file_);
    form->addRow(include_cover_dir_);
    form->addRow(include_index_dir_);
    form->addRow(typeset_scripts_);

    const SaveCancelButtons buttons = lay_out_settings_form(*this, form, [this] { save(); });
    btn_save_ = buttons.save;
    btn_cancel_ = buttons.cancel;
}

// Makes one margin field, in millimetres from 0 to 50. The box has no parent yet, so the caller
// must put it in a layout.
QDoubleSpinBox* PdfMarginsDialog::spin(double value) {
    auto* box = new QDoubleSpinBox;
    box->setDecimals(1);
    box->setRange(0.0, 50.0);
    // The arrows move by whole millimetres although tenths can be typed: 12.3 steps up to 13.3.
    box->setSingleStep(1.0);
    // Clamped to the range and rounded to one decimal: 60 shows as 50.0 and
    // 12.34 as 12.3, and "Guardar" stores what is shown.
    box->setValue(value);
    return box;
}

// Sets the four text fields by the present state of their boxes. Later clicks reach the fields
// through the toggled() connections, not through here.
void PdfMarginsDialog::apply_enabled_state() {
    header_left_->setEnabled(header_enabled_->isChecked());
    header_right_->setEnabled(header_enabled_->isChecked());
    footer_left_->setEnabled(footer_enabled_->isChecked());
    footer_right_->setEnabled(footer_enabled_->isChecked());
}

void PdfMarginsDialog::save() {
    // Four plain numbers in the order left, top, right, bottom; swapping two would still compile.
    settings_.save_pdf_margins_mm(margin_left_->value(), margin_top_->value(),
                                  margin_right_->value(), margin_bottom_->value());
    // The texts of disabled fields are kept too, for when the box is
    // checked again.
    settings_.save_pdf_header_footer({header_enabled_->isChecked(), footer_enabled_->isChecked(),
                                      header_left_->text(), header_right_->text(),
                                      footer_left_->text(), footer_right_->text(),
                                      page_numbers_->isChecked()});
    settings_.save_pdf_theme(theme_->currentData().toString());
    settings_.save_pdf_engine(engine_->currentData().toString());
    // Filled by position with four values of the same type, so the order must stay that of the
    // fields in PdfStructure.
    settings_.save_pdf_structure({include_cover_file_->isChecked(), include_toc_file_->isChecked(),
                                  include_cover_dir_->isChecked(),
                                  include_index_dir_->isChecked()});
    settings_.save_pdf_typeset_scripts(typeset_scripts_->isChecked());
    // Comes last, so that whoever waits for the dialog to be accepted finds all the settings
    // already stored.
    accept();
}

} // namespace tavrin
