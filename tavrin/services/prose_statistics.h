#pragma once

#include "services/sentences.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tavrin {

// The prose of a Markdown text, one entry a block (paragraph, heading, list
// item, table row, quoted paragraph), with what a reader does not read as
// prose left out: front matter, fenced and indented code, code spans,
// mathematics, web and mail addresses, HTML tags and comments, and the
// Markdown markup itself (a link keeps its words, an image goes).
QStringList prose_blocks(const QString& markdown);

// The words of a text: the runs between white space that hold a letter or a
// digit (a dash alone is none).
QStringList prose_words(QStringView text);

enum class ProseLanguage { spanish, english };

struct ProseCounts {
    qsizetype words = 0;
    qsizetype chars = 0; // code points of the prose, spaces within blocks too
    qsizetype chars_no_spaces = 0;
    qsizetype sentences = 0;
    qsizetype paragraphs = 0;
    qsizetype syllables = 0; // by the rules of the language counted in
};

ProseCounts count_prose(const QString& markdown, ProseLanguage language);

// The language whose readability scale fits the text: English when the first
// spelling language starts with "en", otherwise whichever of Spanish and
// English has more of its frequent short words in the text (Spanish on a
// tie).
ProseLanguage guess_prose_language(QStringView text, const QStringList& spell_languages);

// 206.84 − 0.60·P − 1.02·F, P syllables and F sentences per 100 words. 0 for
// no words.
double fernandez_huerta(const ProseCounts& counts);
// Perspicuity: 206.835 − 62.3·syllables/words − words/sentences. 0 for no
// words.
double szigriszt_pazos(const ProseCounts& counts);
// The INFLESZ name of a perspicuity: "Muy difícil" under 40, "Algo difícil"
// to 55, "Normal" to 65, "Bastante fácil" to 80, "Muy fácil" above.
QString inflesz_scale(double perspicuity);
// 206.835 − 1.015·words/sentences − 84.6·syllables/words. 0 for no words.
double flesch_reading_ease(const ProseCounts& counts);

// Pages of 250 words.
double pages_of(qsizetype words);
// Seconds to read or say the words at so many words a minute, rounded up.
qint64 seconds_at(qsizetype words, int words_per_minute);
// "45 s", "3 min 20 s", "1 h 05 min".
QString duration_text(qint64 seconds);
// A number for the user: one decimal with a comma ("62,4").
QString decimal_text(double value);

inline constexpr int words_per_page = 250;
inline constexpr int default_reading_wpm = 200;
inline constexpr int speaking_wpm = 130;

} // namespace tavrin
