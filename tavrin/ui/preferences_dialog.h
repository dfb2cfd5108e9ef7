#pragma once

#include "services/settings.h"

#include <QDialog>

class QCheckBox;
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
    QCheckBox* preview_follows_theme() const { return preview_follows_theme_; }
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
    QCheckBox* preview_follows_theme_ = nullptr;
    SpellPreferences* spelling_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

} // namespace tavrin
