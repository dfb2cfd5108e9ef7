/*
 * Finds Hunspell dictionaries on disk, loads them, and judges words against them and the user's
 * own list. installed_dictionaries pairs the files, each SpellDictionary opens one pair and
 * converts between QString and that dictionary's bytes, and SpellChecker asks its dictionaries in
 * turn once its own word sets have failed. Look-ups use dictionary_form of the word, while
 * verdicts are cached under the word as written. A change to either word set must clear that
 * cache, or old verdicts would outlive it.
 */
#include "services/spell_checker.h"

#include "services/spelling.h"
#include "services/text_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell.hxx>

#include <algorithm>
#include <map>

namespace tavrin {

namespace {

QString normalised_encoding(const QString& name) {
    const QString upper = name.trimmed().toUpper();
    // Both spellings, and an empty name, must come out as exactly "UTF-8": encode and decode
    // compare with that string to bypass the converter.
    if (upper.isEmpty() || upper == QLatin1String("UTF-8") || upper == QLatin1String("UTF8")) {
        return QStringLiteral("UTF-8");
    }
    // The dictionaries' own spelling of ISO names ("ISO8859-1") differs from
    // the usual one.
    if (upper.startsWith(QLatin1String("ISO8859"))) {
        // "ISO8859-15" keeps "-15" from index 7 and becomes "ISO-8859-15".
        return QStringLiteral("ISO-8859") + upper.mid(7);
    }
    return upper;
}

} // namespace

QStringList system_dictionary_folders() {
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts")};
}

std::vector<DictionaryFiles> installed_dictionaries(const QStringList& folders) {
    // The map's key order sorts the result, and a language already in it blocks the same one from
    // a later folder.
    std::map<QString, DictionaryFiles> found;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QStringList affs = dir.entryList({QStringLiteral("*.aff")}, QDir::Files);
        for (const QString& aff : affs) {
            const QString language = QFileInfo(aff).completeBaseName();
            const QString dic = dir.filePath(language + QStringLiteral(".dic"));
            // Hyphenation and thesaurus files share the folder in places.
            if (found.count(language) != 0 || !QFileInfo::exists(dic) ||
                language.startsWith(QLatin1String("hyph_")) ||
                language.startsWith(QLatin1String("th_"))) {
                // An .aff without its .dic does not claim the language, so a later folder can
                // still supply it.
                continue;
            }
            found.emplace(language, DictionaryFiles{language, dir.filePath(aff), dic});
        }
    }
    std::vector<DictionaryFiles> result;
    for (auto& [language, files] : found) {
        result.push_back(files);
    }
    return result;
}

SpellDictionary::SpellDictionary(const DictionaryFiles& files) : language_(files.language) {
    // Checked first because the Hunspell constructor reports no failure to its caller.
    if (!QFileInfo(files.aff).isReadable() || !QFileInfo(files.dic).isReadable()) {
        throw FileError(QStringLiteral("no se puede leer el diccionario %1").arg(files.dic)
                            .toStdString());
    }
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(files.aff).constData(),
                                           QFile::encodeName(files.dic).constData());
    // Needs the loaded dictionary, which is where the encoding's name comes from.
    encoding_ = normalised_encoding(QString::fromStdString(hunspell_->get_dict_encoding()));
}

// Defined here, where Hunspell is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
SpellDictionary::~SpellDictionary() = default;

std::string SpellDictionary::encode(const QString& word) const {
    if (encoding_ == QLatin1String("UTF-8")) {
        return word.toStdString();
    }
    QStringEncoder encoder(encoding_.toLatin1().constData(), QStringConverter::Flag::Stateless);
    // A name Qt does not know gives an invalid encoder. Latin-1 then stands in, and decode makes
    // the same choice, so both directions agree.
    if (!encoder.isValid()) {
        encoder = QStringEncoder(QStringConverter::Latin1);
    }
    const QByteArray bytes = encoder.encode(word);
    // A character the encoding lacks comes out as "?": no word of the
    // dictionary can match it.
    if (encoder.hasError() || (bytes.contains('?') && !word.contains(QLatin1Char('?')))) {
        return {};
    }
    return bytes.toStdString();
}

QString SpellDictionary::decode(const std::string& bytes) const {
    if (encoding_ == QLatin1String("UTF-8")) {
        return QString::fromStdString(bytes);
    }
    QStringDecoder decoder(encoding_.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringConverter::Latin1);
    }
    return decoder.decode(QByteArray::fromStdString(bytes));
}

// An empty encoding means the word cannot be in this dictionary, so Hunspell is not asked; another
// dictionary may still accept it.
bool SpellDictionary::accepts(const QString& word) const {
    const std::string encoded = encode(word);
    return !encoded.empty() && hunspell_->spell(encoded);
}

QStringList SpellDictionary::suggestions(const QString& word) const {
    const std::string encoded = encode(word);
    QStringList result;
    if (encoded.empty()) {
        return result;
    }
    for (const std::string& suggestion : hunspell_->suggest(encoded)) {
        result.append(decode(suggestion));
    }
    return result;
}

SpellChecker::SpellChecker(std::vector<std::shared_ptr<SpellDictionary>> dictionaries,
                           QString personal_list)
    : dictionaries_(std::move(dictionaries)), personal_list_path_(std::move(personal_list)) {
    if (QFileInfo::exists(personal_list_path_)) {
        try {
            // One word per line. Trimming and the blank test drop stray spaces and the empty piece
            // after the final newline that add_to_personal_list writes.
            const QStringList lines = read_text_file(personal_list_path_).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                if (!line.trimmed().isEmpty()) {
                    personal_.insert(line.trimmed());
                }
            }
        } catch (const FileError&) {
            // An unreadable list leaves every word to the dictionaries.
        }
    }
}

QStringList SpellChecker::languages() const {
    QStringList result;
    for (const auto& dictionary : dictionaries_) {
        result.append(dictionary->language());
    }
    return result;
}

bool SpellChecker::is_correct(const QString& word) {
    const auto known = verdicts_.constFind(word);
    if (known != verdicts_.constEnd()) {
        return *known;
    }
    const QString form = dictionary_form(word);
    bool correct = personal_.contains(form) || ignored_.contains(form);
    for (const auto& dictionary : dictionaries_) {
        if (correct) {
            break;
        }
        correct = dictionary->accepts(form);
    }
    // Wrong words are cached as well as right ones, so a repeated mistake costs no second look-up.
    verdicts_.insert(word, correct);
    return correct;
}

QStringList SpellChecker::suggestions(const QString& word, int limit) const {
    const QString form = dictionary_form(word);
    std::vector<QStringList> lists;
    for (const auto& dictionary : dictionaries_) {
        lists.push_back(dictionary->suggestions(form));
    }
    QStringList result;
    // Takes the first guess of each list, then the second, and so on. Lists a, b, c and x, b with
    // limit 4 give a, x, b, c: the second b is a duplicate.
    for (int rank = 0; result.size() < limit; ++rank) {
        bool any = false;
        for (const QStringList& list : lists) {
            if (rank < list.size()) {
                any = true;
                // The limit is tested again here because one rank can add a word from each list.
                if (!result.contains(list[rank]) && result.size() < limit) {
                    result.append(list[rank]);
                }
            }
        }
        if (!any) {
            break;
        }
    }
    return result;
}

void SpellChecker::add_to_personal_list(const QString& word) {
    const QString form = dictionary_form(word);
    // Inserted, and the cache cleared, before the write, so the word counts even if writing
    // throws.
    personal_.insert(form);
    verdicts_.clear();
    // The set has no order of its own; sorting keeps the file's order stable each time the whole
    // list is rewritten.
    QStringList words(personal_.begin(), personal_.end());
    words.sort();
    QDir().mkpath(QFileInfo(personal_list_path_).absolutePath());
    write_text_file(personal_list_path_, words.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void SpellChecker::ignore(const QString& word) {
    ignored_.insert(dictionary_form(word));
    // A cached "wrong" for this word would otherwise still be returned.
    verdicts_.clear();
}

QString default_personal_list_path() {
    // The folder depends on the application's names in QCoreApplication, so set them before
    // calling.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/diccionario_personal.txt");
}

} // namespace tavrin
