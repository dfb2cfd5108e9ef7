#pragma once

#include "services/settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace tavrin {

class SpellPreferences;

// Edits the settings that running editors and the workspace tree follow.
// Only stores them: whoever runs the dialog applies them after "Guardar".
class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget* parent = nullptr);

    QCheckBox* autosave_enabled() const { return autosave_enabled_; }
    QSpinBox* autosave_interval() const { return autosave_interval_; }
    QCheckBox* auto_reload() const { return auto_reload_; }
    QCheckBox* tree_auto_refresh() const { return tree_auto_refresh_; }
    QCheckBox* scroll_sync() const { return scroll_sync_; }
    QComboBox* scroll_sync_mode() const { return scroll_sync_mode_; }
    QCheckBox* preview_follows_theme() const { return preview_follows_theme_; }
    QCheckBox* use_cdn() const { return use_cdn_; }
    QSpinBox* reading_wpm() const { return reading_wpm_; }
    // The editor's writing aids.
    QCheckBox* continue_lists() const { return continue_lists_; }
    QCheckBox* close_pairs() const { return close_pairs_; }
    // The width of the text in full screen without distractions.
    QSpinBox* column_width() const { return column_width_; }
    QCheckBox* paste_pictures() const { return paste_pictures_; }
    SpellPreferences* spelling() const { return spelling_; }
    QPushButton* btn_save() const { return btn_save_; }
    QPushButton* btn_cancel() const { return btn_cancel_; }

private:
    void save();

    SettingsService settings_;
    QCheckBox* autosave_enabled_ = nullptr;
    QSpinBox* autosave_interval_ = nullptr;
    QCheckBox* auto_reload_ = nullptr;
    QCheckBox* tree_auto_refresh_ = nullptr;
    QCheckBox* scroll_sync_ = nullptr;
    QComboBox* scroll_sync_mode_ = nullptr;
    QCheckBox* preview_follows_theme_ = nullptr;
    QCheckBox* use_cdn_ = nullptr;
    // Words a minute for the statistics' reading time.
    QSpinBox* reading_wpm_ = nullptr;
    QCheckBox* continue_lists_ = nullptr;
    QCheckBox* close_pairs_ = nullptr;
    QSpinBox* column_width_ = nullptr;
    QCheckBox* paste_pictures_ = nullptr;
    SpellPreferences* spelling_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

} // namespace tavrin
