/*
 * Fills a check box and a tickable list from the stored spelling settings and writes them back
 * when save is called. Ticks stay in the widgets until then, so dropping the object without saving
 * changes nothing stored.
 */
#include "ui/spell_preferences.h"

#include "services/spell_settings.h"
#include "services/spelling.h"

#include <QCheckBox>
#include <QListWidget>
#include <QLocale>

namespace tavrin {

namespace {

// The row shows the language's display name; the code that the settings store travels under this
// role.
constexpr int code_role = Qt::UserRole;

} // namespace

// The two widgets get no parent here, and this object does not delete them.
SpellPreferences::SpellPreferences(const QStringList& installed, QObject* parent)
    : QObject(parent) {
    const SpellSettings settings = load_spell_settings(installed, QLocale::system().name());
    enabled_ = new QCheckBox(QStringLiteral("Revisar la ortografía al escribir"));
    enabled_->setChecked(settings.enabled);
    languages_ = new QListWidget;
    for (const QString& code : installed) {
        auto* item = new QListWidgetItem(language_display_name(code), languages_);
        item->setData(code_role, code);
        // Without ItemIsSelectable a row can be ticked but not selected, so the tick is the one
        // sign of choice.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(settings.languages.contains(code) ? Qt::Checked : Qt::Unchecked);
    }
    languages_->setMaximumHeight(120);
    if (installed.isEmpty()) {
        enabled_->setEnabled(false);
        enabled_->setToolTip(
            QStringLiteral("Instale el paquete hunspell-es para revisar la ortografía."));
        languages_->setEnabled(false);
    }
}

QStringList SpellPreferences::chosen_languages() const {
    QStringList chosen;
    for (int i = 0; i < languages_->count(); ++i) {
        const QListWidgetItem* item = languages_->item(i);
        if (item->checkState() == Qt::Checked) {
            chosen.append(item->data(code_role).toString());
        }
    }
    return chosen;
}

// Writes the ticks even when the check is switched off, so the choice of languages is kept.
// Languages without a row in the list are not among those written.
void SpellPreferences::save() const {
    // Without a dictionary there is nothing to choose, and the defaults
    // stay for when one comes.
    if (languages_->count() == 0) {
        return;
    }
    save_spell_enabled(enabled_->isChecked());
    save_spell_languages(chosen_languages());
}

} // namespace tavrin
