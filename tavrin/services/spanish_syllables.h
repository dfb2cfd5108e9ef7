#pragma once

#include <QStringView>

namespace tavrin {

// The syllables of one Spanish word as written: a diphthong or triphthong
// (a weak vowel i, u, ü or a final y beside another vowel, or two weak
// vowels together) is one syllable, two strong vowels (a, e, o) are two, and
// a written accent on i or u breaks the diphthong ("país", "ahí"). An h
// between vowels does not separate them in writing. At least 1 for a word
// with any letter or digit, 0 for one without.
int spanish_syllables(QStringView word);

// An estimate of the syllables of one English word (groups of vowels, less a
// silent final e); at least 1 for a word with any letter or digit.
int english_syllables(QStringView word);

} // namespace tavrin
