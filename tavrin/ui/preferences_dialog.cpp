/*
 * Builds a form from the stored preferences and writes it back on saving. The values come from
 * several places: the settings service, the statistics settings, free functions for the writing
 * aids, column width and pasted pictures, and a helper object for spelling. The constructor loads
 * from each of them and save() stores to each, so a new preference needs its control, its row, its
 * load and its save. Cancelling stores nothing.
 */
#include "ui/preferences_dialog.h"

#include "services/editor_options.h"
#include "services/statistics_settings.h"
#include "services/writing_modes.h"
#include "services/writing_settings.h"
#include "ui/settings_form.h"
#include "ui/spell_library.h"
#include "ui/spell_preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QListWidget>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace tavrin {

namespace {

// The store keeps the autosave interval in milliseconds while the form shows seconds; the
// constructor divides by this and save() multiplies.
constexpr int ms_per_second = 1000;

} // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Preferencias"));
    resize(420, 220);

    const AutosaveSettings autosave = settings_.load_autosave_settings();

    autosave_enabled_ = check_box(QStringLiteral("Autoguardado"), autosave.enabled);
    autosave_interval_ = new QSpinBox;
    // The limits are converted like the value itself, so the box cannot produce an interval
    // outside those of the service, as long as both are whole seconds.
    autosave_interval_->setRange(SettingsService::min_autosave_interval_ms / ms_per_second,
                                 SettingsService::max_autosave_interval_ms / ms_per_second);
    autosave_interval_->setSuffix(QStringLiteral(" s"));
    // Whole seconds: 1500 ms shows as 1 s, and "Guardar" then stores 1000.
    autosave_interval_->setValue(std::max(1, autosave.interval_ms / ms_per_second));
    auto_reload_ = check_box(QStringLiteral("Recargar automáticamente si cambia en disco"),
                             settings_.load_auto_reload_enabled());
    tree_auto_refresh_ = check_box(QStringLiteral("Actualizar navegador al cambiar el directorio"),
                                   settings_.load_tree_auto_refresh_enabled());
    scroll_sync_ = check_box(QStringLiteral("Sincronizar scroll con previsualización"),
                             settings_.load_scroll_sync_enabled());
    preview_follows_theme_ = check_box(QStringLiteral("Vista previa con el tema de la aplicación"),
                                       settings_.load_preview_follows_theme());
    use_cdn_ = check_box(QStringLiteral("Cargar bibliotecas de la red si faltan"),
                         settings_.load_use_cdn());

    connect(autosave_enabled_, &QCheckBox::toggled, autosave_interval_, &QSpinBox::setEnabled);
    // The connection above reacts only to later changes, so the first state is set by hand.
    autosave_interval_->setEnabled(autosave.enabled);

    auto* form = new QFormLayout;
    form->addRow(autosave_enabled_);
    form->addRow(QStringLiteral("Intervalo autoguardado"), autosave_interval_);
    form->addRow(auto_reload_);
    form->addRow(tree_auto_refresh_);
    form->addRow(scroll_sync_);
    scroll_sync_mode_ = new QComboBox;
    // The second argument is the key that is stored and looked up again; the visible text can
    // change without touching saved settings.
    scroll_sync_mode_->addItem(QStringLiteral("líneas del documento"), QStringLiteral("lines"));
    scroll_sync_mode_->addItem(QStringLiteral("proporción"), QStringLiteral("ratio"));
    scroll_sync_mode_->setCurrentIndex(
        scroll_sync_mode_->findData(settings_.load_scroll_sync_mode()));
    form->addRow(QStringLiteral("Sincronizar por:"), scroll_sync_mode_);
    form->addRow(preview_follows_theme_);
    form->addRow(use_cdn_);

    reading_wpm_ = new QSpinBox;
    // The box clamps what it is given: a stored 20 shows as 50, and saving then stores 50.
    reading_wpm_->setRange(50, 1000);
    reading_wpm_->setSuffix(QStringLiteral(" palabras/min"));
    reading_wpm_->setValue(StatisticsSettings().reading_wpm());
    form->addRow(QStringLiteral("Velocidad de lectura"), reading_wpm_);

    const WritingAidsOptions writing = load_writing_aids(QSettings());
    continue_lists_ = check_box(QStringLiteral("Continuar listas y citas al pulsar Intro"),
                                writing.continue_lists);
    close_pairs_ = check_box(QStringLiteral("Cerrar paréntesis, comillas y signos ¿ ¡ «"),
                             writing.close_pairs);
    form->addRow(continue_lists_);
    form->addRow(close_pairs_);
    column_width_ = new QSpinBox;
    // The limits are shared constants, so the form and the code that uses the width can agree on
    // one range.
    column_width_->setRange(min_column_width, max_column_width);
    column_width_->setSuffix(QStringLiteral(" caracteres"));
    column_width_->setValue(load_writing_modes().column_width);
    form->addRow(QStringLiteral("Ancho del texto sin distracciones"), column_width_);

    paste_pictures_ =
        check_box(QStringLiteral("Pegar imágenes como archivos"), load_paste_pictures());
    form->addRow(paste_pictures_);

    // Not a row itself: it supplies the check box and the list placed below, and stores both in
    // its own save(). The dialog is passed as its parent and so owns it.
    spelling_ = new SpellPreferences(SpellLibrary::shared().installed(), this);
    form->addRow(spelling_->enabled_box());
    form->addRow(QStringLiteral("Diccionarios"), spelling_->languages_list());

    const SaveCancelButtons buttons = lay_out_settings_form(*this, form, [this] { save(); });
    btn_save_ = buttons.save;
    btn_cancel_ = buttons.cancel;
}

// Runs on the save button. Reads the controls as they stand, without comparing them with the
// loaded values, so unchanged settings are written again too.
void PreferencesDialog::save() {
    // Every value is written, the interval also while autosave is off.
    settings_.save_autosave_settings(autosave_enabled_->isChecked(),
                                     autosave_interval_->value() * ms_per_second);
    settings_.save_auto_reload_enabled(auto_reload_->isChecked());
    settings_.save_tree_auto_refresh_enabled(tree_auto_refresh_->isChecked());
    settings_.save_scroll_sync_enabled(scroll_sync_->isChecked());
    settings_.save_scroll_sync_mode(scroll_sync_mode_->currentData().toString());
    settings_.save_preview_follows_theme(preview_follows_theme_->isChecked());
    settings_.save_use_cdn(use_cdn_->isChecked());
    StatisticsSettings().set_reading_wpm(reading_wpm_->value());
    QSettings store;
    // Two flags filled by position: continuing lists first, closing pairs second, as in
    // WritingAidsOptions.
    save_writing_aids(store, {continue_lists_->isChecked(), close_pairs_->isChecked()});
    save_column_width(column_width_->value());
    save_paste_pictures(paste_pictures_->isChecked());
    spelling_->save();
    // Last, because the caller applies the settings once the dialog is accepted and must find them
    // all stored.
    accept();
}

} // namespace tavrin
