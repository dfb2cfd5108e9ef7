#pragma once

#include <QObject>
#include <QStringList>

class QCheckBox;
class QListWidget;

namespace tavrin {

// The spell check's part of "Preferencias…": whether to check while typing
// and which installed dictionaries, by their Spanish names, as stored now.
class SpellPreferences : public QObject {
    Q_OBJECT

public:
    // installed: the languages with a dictionary, e.g. "es_ES".
    SpellPreferences(const QStringList& installed, QObject* parent = nullptr);

    QCheckBox* enabled_box() const { return enabled_; }
    QListWidget* languages_list() const { return languages_; }
    // The ticked languages, in the list's order.
    QStringList chosen_languages() const;
    void save() const;

private:
    QCheckBox* enabled_ = nullptr;
    QListWidget* languages_ = nullptr;
};

} // namespace tavrin
