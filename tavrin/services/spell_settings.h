#pragma once

#include <QString>
#include <QStringList>

namespace tavrin {

// Spell checking as the settings store holds it: "editor/spell_check" (1 or
// 0) and "editor/spell_languages" ("es_ES,en_US").
struct SpellSettings {
    bool enabled;
    QStringList languages;
};

// What the store says, with the defaults for what it lacks: checking on
// when a dictionary is installed, and the languages of
// default_spell_languages(installed, locale_name). Languages that are not
// installed are left out.
SpellSettings load_spell_settings(const QStringList& installed, const QString& locale_name);
void save_spell_enabled(bool enabled);
void save_spell_languages(const QStringList& languages);

} // namespace tavrin
