/*
 * Reads and writes the spelling options through QSettings, falling back to defaults worked out
 * from the installed dictionaries. Each function opens its own default QSettings, so the
 * application's names must be set beforehand.
 */
#include "services/spell_settings.h"

#include "services/spelling.h"

#include <QSettings>

namespace tavrin {

namespace {

const QString key_enabled = QStringLiteral("editor/spell_check");
const QString key_languages = QStringLiteral("editor/spell_languages");

} // namespace

SpellSettings load_spell_settings(const QStringList& installed, const QString& locale_name) {
    const QSettings store;
    bool enabled = !installed.isEmpty();
    const QVariant flag = store.value(key_enabled);
    if (flag.isValid()) {
        bool ok = false;
        const int number = flag.toInt(&ok);
        // Any number but 0 means on; text that is not a number leaves the default standing.
        enabled = ok ? number != 0 : enabled;
    }
    QStringList languages = default_spell_languages(installed, locale_name);
    const QVariant stored = store.value(key_languages);
    if (stored.isValid()) {
        // A store may give the list back as text or, edited by hand with
        // spaces after the commas, as a list.
        const QString text = stored.typeId() == QMetaType::QStringList
                                 ? stored.toStringList().join(QLatin1Char(','))
                                 : stored.toString();
        // A stored value replaces the defaults even if no code in it survives, so the result can
        // be empty. "es_ES, en_US, es_ES" with both installed gives es_ES, en_US.
        languages.clear();
        for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString code = part.trimmed();
            if (installed.contains(code) && !languages.contains(code)) {
                languages.append(code);
            }
        }
    }
    return {enabled, languages};
}

void save_spell_enabled(bool enabled) {
    QSettings().setValue(key_enabled, enabled ? 1 : 0);
}

void save_spell_languages(const QStringList& languages) {
    QSettings().setValue(key_languages, languages.join(QLatin1Char(',')));
}

} // namespace tavrin
