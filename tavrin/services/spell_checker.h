#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Hunspell;

namespace tavrin {

// One language's dictionary files as the system installs them.
struct DictionaryFiles {
    QString language; // "es_ES"
    QString aff;
    QString dic;
};

// Where the system keeps its dictionaries, the first folder first.
QStringList system_dictionary_folders();

// The dictionaries installed in the folders, sorted by language; a language
// found in two folders is taken from the first.
std::vector<DictionaryFiles> installed_dictionaries(const QStringList& folders);

// One dictionary, loaded. It reads its words in its own encoding (the SET
// line of its .aff file): words go to it converted, and suggestions come
// back converted. Not safe to use from two threads at once.
class SpellDictionary {
public:
    // Throws FileError when the files cannot be read.
    explicit SpellDictionary(const DictionaryFiles& files);
    ~SpellDictionary();
    SpellDictionary(const SpellDictionary&) = delete;
    SpellDictionary& operator=(const SpellDictionary&) = delete;

    const QString& language() const { return language_; }
    bool accepts(const QString& word) const;
    QStringList suggestions(const QString& word) const;

private:
    // Empty when the word has a character the encoding lacks.
    std::string encode(const QString& word) const;
    QString decode(const std::string& bytes) const;

    QString language_;
    std::unique_ptr<Hunspell> hunspell_;
    QString encoding_;
};

// Judges words against several dictionaries at once, a word being right when
// any of them accepts it, and against the user's own word list, which lives
// in one file shared by every document. Remembers each verdict, so a word is
// looked up once. Not safe to use from two threads at once.
class SpellChecker {
public:
    // personal_list: the path of the user's word list, read now if it
    // exists.
    SpellChecker(std::vector<std::shared_ptr<SpellDictionary>> dictionaries,
                 QString personal_list);

    bool has_dictionaries() const { return !dictionaries_.empty(); }
    QStringList languages() const;
    bool is_correct(const QString& word);
    // Up to `limit`, taking turns between the dictionaries so that each
    // language's best guesses come first.
    QStringList suggestions(const QString& word, int limit = 7) const;
    // Adds the word to the user's list and writes the list through the
    // atomic writer. Throws FileError when it cannot be written; the word is
    // then still accepted for this session.
    void add_to_personal_list(const QString& word);
    // Accepts the word for as long as this checker lives.
    void ignore(const QString& word);

private:
    std::vector<std::shared_ptr<SpellDictionary>> dictionaries_;
    QString personal_list_path_;
    QSet<QString> personal_;
    QSet<QString> ignored_;
    QHash<QString, bool> verdicts_;
};

// The user's word list in the application data folder.
QString default_personal_list_path();

} // namespace tavrin
