/*
 * Loads spelling dictionaries on a worker thread, keeps them by language and builds from them the
 * checker that documents share. use_languages records what is wanted; apply_wanted then either
 * starts a load or makes the checker, and the end of a load leads back to apply_wanted. The worker
 * fills a list of its own, so the members are touched outside it. The generation grows before
 * changed() goes out, so a listener already reads the new number.
 */
#include "ui/spell_library.h"

#include "services/text_file.h"

#include <QCoreApplication>
#include <QThread>

namespace tavrin {

// The application object owns the library and deletes it, so the first call must come after the
// application has been created.
SpellLibrary& SpellLibrary::shared() {
    static SpellLibrary* library =
        new SpellLibrary(system_dictionary_folders(), default_personal_list_path(),
                         QCoreApplication::instance());
    return *library;
}

SpellLibrary::SpellLibrary(QStringList dictionary_folders, QString personal_list,
                           QObject* parent)
    : QObject(parent), installed_(installed_dictionaries(dictionary_folders)),
      personal_list_(std::move(personal_list)) {}

// Destroying a QThread that still runs aborts the program, hence the wait. The finished handler no
// longer runs once this object is gone, so the thread is deleted here.
SpellLibrary::~SpellLibrary() {
    if (loader_ != nullptr) {
        loader_->wait();
        delete loader_;
    }
}

QStringList SpellLibrary::installed() const {
    QStringList languages;
    for (const DictionaryFiles& files : installed_) {
        languages.append(files.language);
    }
    return languages;
}

void SpellLibrary::use_languages(const QStringList& languages) {
    // wanted_ starts out empty, so without configured_ a first call with an empty list would
    // return here and never send changed().
    if (configured_ && languages == wanted_) {
        return;
    }
    configured_ = true;
    wanted_ = languages;
    if (loader_ != nullptr) {
        return; // taken up when the running load ends
    }
    apply_wanted();
}

// Also picks up a choice made during a load: if es_ES was loading and es_ES with en_US is wanted
// by now, missing holds en_US and a second load follows.
void SpellLibrary::apply_wanted() {
    QStringList missing;
    for (const QString& language : wanted_) {
        if (loaded_.count(language) == 0) {
            missing.append(language);
        }
    }
    if (missing.isEmpty()) {
        make_checker();
        return;
    }
    checker_.reset();
    start_load(missing);
}

void SpellLibrary::start_load(const QStringList& missing) {
    // Shared by the worker, which fills it, and the finished handler, which reads it after the
    // worker has ended; that order makes a lock unnecessary.
    auto result = std::make_shared<std::vector<std::shared_ptr<SpellDictionary>>>();
    std::vector<DictionaryFiles> files;
    for (const DictionaryFiles& candidate : installed_) {
        if (missing.contains(candidate.language)) {
            files.push_back(candidate);
        }
    }
    loader_ = QThread::create([files, result] {
        for (const DictionaryFiles& one : files) {
            try {
                result->push_back(std::make_shared<SpellDictionary>(one));
            } catch (const FileError&) {
                // An unreadable dictionary checks nothing.
            }
        }
    });
    // With this as context the handler runs on the library's thread, not on the loader's. loader_
    // must be cleared before apply_wanted, which may put the next thread there.
    connect(loader_, &QThread::finished, this, [this, result, missing] {
        loader_->deleteLater();
        loader_ = nullptr;
        for (const auto& dictionary : *result) {
            loaded_[dictionary->language()] = dictionary;
        }
        // A language that failed to load is not tried again for nothing.
        for (const QString& language : missing) {
            // Leaves the dictionaries just stored alone and adds a null entry for the rest.
            // apply_wanted counts that entry as present; otherwise it would start the same load
            // again without end.
            loaded_.try_emplace(language, nullptr);
        }
        apply_wanted();
    });
    loader_->start(QThread::LowPriority);
}

void SpellLibrary::make_checker() {
    std::vector<std::shared_ptr<SpellDictionary>> dictionaries;
    for (const QString& language : wanted_) {
        const auto found = loaded_.find(language);
        if (found != loaded_.end() && found->second) {
            dictionaries.push_back(found->second);
        }
    }
    if (dictionaries.empty()) {
        checker_.reset();
    } else {
        checker_ = std::make_unique<SpellChecker>(std::move(dictionaries), personal_list_);
        // Ignored words are kept in the library and given to the new checker, so they outlast a
        // change of languages.
        for (const QString& word : ignored_) {
            checker_->ignore(word);
        }
    }
    ++generation_;
    Q_EMIT changed();
}

void SpellLibrary::add_to_personal_list(const QString& word) {
    if (!checker_) {
        return;
    }
    ++generation_;
    // The documents follow even when the list could not be written.
    struct Announce {
        SpellLibrary* library;
        ~Announce() { Q_EMIT library->changed(); }
    } announce{this};
    // announce sends changed() when it goes out of scope, so after the word was added and also
    // when this call throws.
    checker_->add_to_personal_list(word);
}

// Works without a checker too: the word waits in ignored_ until make_checker passes it on.
void SpellLibrary::ignore(const QString& word) {
    ignored_.insert(word);
    if (checker_) {
        checker_->ignore(word);
    }
    ++generation_;
    Q_EMIT changed();
}

} // namespace tavrin
