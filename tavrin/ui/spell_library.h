#pragma once

#include "services/spell_checker.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

class QThread;

namespace tavrin {

// The dictionaries and the user's word list that every open document checks
// against: loaded once, off the window's thread (a large dictionary takes a
// noticeable part of a second), and shared.
class SpellLibrary : public QObject {
    Q_OBJECT

public:
    // The program's own: the system's dictionary folders and the word list in
    // the application data folder.
    static SpellLibrary& shared();

    SpellLibrary(QStringList dictionary_folders, QString personal_list,
                 QObject* parent = nullptr);
    // Waits for a load still running.
    ~SpellLibrary() override;

    // The languages with a dictionary installed, e.g. "es_ES".
    QStringList installed() const;
    // Starts using these languages; until their dictionaries are loaded,
    // checker() is null. changed() tells when they are there.
    void use_languages(const QStringList& languages);
    // Null while loading or when no language is chosen.
    SpellChecker* checker() const { return checker_.get(); }
    // Grows whenever a verdict may have changed: new languages, a word added
    // or ignored.
    int generation() const { return generation_; }

    // Throws FileError when the list cannot be written; the word is then
    // accepted for this session all the same.
    void add_to_personal_list(const QString& word);
    void ignore(const QString& word);

Q_SIGNALS:
    void changed();

private:
    // Loads what the wanted languages still lack, or makes their checker.
    void apply_wanted();
    void start_load(const QStringList& missing);
    void make_checker();

    const std::vector<DictionaryFiles> installed_;
    const QString personal_list_;
    std::map<QString, std::shared_ptr<SpellDictionary>> loaded_;
    QStringList wanted_;
    bool configured_ = false;
    QSet<QString> ignored_;
    std::unique_ptr<SpellChecker> checker_;
    QThread* loader_ = nullptr;
    int generation_ = 0;
};

} // namespace tavrin
