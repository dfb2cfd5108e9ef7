#include "services/spanish_syllables.h"

#include <QChar>
#include <QString>

namespace tavrin {

namespace {

enum class Vowel { none, strong, weak, y };

Vowel spanish_vowel(QChar c) {
    switch (c.toLower().unicode()) {
    case u'a':
    case u'e':
    case u'o':
    case u'á':
    case u'é':
    case u'ó':
    // An accent on a weak vowel makes it the core of its own syllable.
    case u'í':
    case u'ú':
    case u'à':
    case u'è':
    case u'ò':
        return Vowel::strong;
    case u'i':
    case u'u':
    case u'ü':
    case u'ï':
        return Vowel::weak;
    case u'y':
        return Vowel::y;
    default:
        return Vowel::none;
    }
}

bool has_letter_or_digit(QStringView word) {
    for (QChar c : word) {
        if (c.isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

} // namespace

int spanish_syllables(QStringView word) {
    if (!has_letter_or_digit(word)) {
        return 0;
    }
    int syllables = 0;
    // The vowels of the group being read: how many strong ones, and whether
    // any weak one stands alone so far.
    int strong = 0;
    bool weak = false;
    const auto close_group = [&] {
        syllables += strong > 0 ? strong : (weak ? 1 : 0);
        strong = 0;
        weak = false;
    };
    for (qsizetype i = 0; i < word.size(); ++i) {
        Vowel kind = spanish_vowel(word[i]);
        if (kind == Vowel::y) {
            // A y before a vowel is a consonant ("ayer", "yo"); at the end
            // or before a consonant it sounds as i ("hoy", "buey", "y").
            const bool before_vowel = i + 1 < word.size() &&
                                      spanish_vowel(word[i + 1]) != Vowel::none &&
                                      spanish_vowel(word[i + 1]) != Vowel::y;
            kind = before_vowel ? Vowel::none : Vowel::weak;
        }
        if (kind == Vowel::strong) {
            ++strong;
        } else if (kind == Vowel::weak) {
            weak = true;
        } else if (!(word[i].toLower() == QLatin1Char('h') && (strong > 0 || weak))) {
            close_group();
        }
    }
    close_group();
    return syllables > 0 ? syllables : 1;
}

int english_syllables(QStringView word) {
    if (!has_letter_or_digit(word)) {
        return 0;
    }
    const auto is_vowel = [](QChar c) {
        switch (c.toLower().unicode()) {
        case u'a':
        case u'e':
        case u'i':
        case u'o':
        case u'u':
        case u'y':
            return true;
        default:
            return false;
        }
    };
    int groups = 0;
    bool in_group = false;
    qsizetype letters = 0;
    for (QChar c : word) {
        if (!c.isLetter()) {
            continue;
        }
        ++letters;
        const bool vowel = is_vowel(c);
        if (vowel && !in_group) {
            ++groups;
        }
        in_group = vowel;
    }
    // A final e is silent ("make") unless it follows a consonant and l
    // ("table").
    const QString lower = word.toString().toLower();
    if (groups > 1 && lower.endsWith(QLatin1Char('e')) && !lower.endsWith(QLatin1String("ee")) &&
        !(lower.endsWith(QLatin1String("le")) && letters > 2 &&
          !is_vowel(lower.at(lower.size() - 3)))) {
        --groups;
    }
    return groups > 0 ? groups : 1;
}

} // namespace tavrin
