#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tavrin {

// A stretch of one line, in UTF-16 code units.
struct TextSpan {
    int start;
    int length;

    int end() const { return start + length; }
    bool operator==(const TextSpan&) const = default;
};

// The construct that a line of Markdown source starts inside of, as far as
// finding its prose is concerned.
enum class ProseBlock : std::uint8_t {
    text,
    backtick_fence,
    tilde_fence,
    display_math,   // "$$" on its own lines
    bracket_math,   // "\[" on its own lines
    front_matter,   // between the "---" of the first line and its closing line
    html_comment,
};

// What one line leaves the next for finding its prose. Small enough to be
// kept, packed, beside each line of an editor's document.
struct ProseState {
    ProseBlock block = ProseBlock::text;
    // The line before was blank, or there was none: an indented line after
    // it is code.
    bool after_blank = true;
    // The line before was indented code: so is an indented line after it.
    bool after_code = false;
    // The lines belong to a list item, where indenting continues the item.
    bool in_list = false;

    int packed() const;
    static ProseState unpacked(int packed);
    bool operator==(const ProseState&) const = default;
};

struct ProseLine {
    // In order, not overlapping.
    std::vector<TextSpan> prose;
    ProseState next;
};

// The parts of one line of Markdown that are prose, which a writer wants
// spelling checked in: everything but fenced and indented code, code spans,
// math ($...$, $$...$$, \(...\), \[...\]), autolinks and bare addresses
// (web and e-mail), link and image destinations, raw HTML tags with their
// attributes and comments, attribute lists {...}, character references,
// reference definitions, footnote labels and the front matter. `line` holds
// no line break; `first_line` tells whether it opens the document, where
// front matter may start.
ProseLine find_prose(const QString& line, ProseState state, bool first_line);

// The words within the prose spans of a line that a dictionary judges:
// letters with the apostrophes and hyphens between them. Words with a digit
// or an underscore, words without a lower-case letter (ALL CAPS, initials)
// and dotted names (archivo.txt) are left alone.
std::vector<TextSpan> checkable_words(const QString& line, const std::vector<TextSpan>& prose);

// The word as a dictionary looks it up: typographic apostrophes become "'".
QString dictionary_form(const QString& word);

// The languages checked when the settings name none: the first installed
// Spanish dictionary of the system's locale (es_MX on a Mexican system),
// else es_ES when installed, else none. `installed` holds codes such as
// "es_ES"; `locale_name` is QLocale::name()'s form ("es_MX").
QStringList default_spell_languages(const QStringList& installed, const QString& locale_name);

// A dictionary's code as the user reads it: "es_ES" -> "Español (España)",
// "en_US" -> "Inglés (Estados Unidos)"; a code without a known name as it
// is.
QString language_display_name(const QString& code);

} // namespace tavrin
