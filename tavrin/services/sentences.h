#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace tavrin {

// A stretch of a text: [start, end) in its characters.
struct TextSpan {
    int start = 0;
    int end = 0;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The sentences of a text as spans that cover it end to end: each holds a
// sentence and the spaces after it, the first also any spaces before it.
//
// A sentence ends at ".", "?", "!" or "…" (or a run of them, with closing
// quotes, brackets and emphasis marks after) that a space or the end of the
// text follows, unless the next word starts with a small letter. A full stop
// after a known abbreviation ("Sr.", "p. ej.", "pág.", a single letter)
// ends nothing, nor does one between digits ("3.5"); after "etc." it ends
// the sentence when a capital follows. A dash of dialogue before a small
// letter does not start a new one. Inside a
// question or an exclamation opened by "¿" or "¡" only its own closing mark
// ends the sentence. A line that opens a list item or a heading starts a new
// one, whatever ends the line before it.
QList<TextSpan> sentence_spans(QStringView text);

// The span of sentence_spans(text) that holds position: a position between
// two sentences belongs to the one before it, the end of the text to the
// last one.
TextSpan sentence_at(QStringView text, int position);

// The sentences of the text, without the spaces around them; marks with no
// letter or digit among them are no sentence.
QStringList split_sentences(QStringView text);

// Whether a line holds nothing but spaces.
bool is_blank_line(QStringView line);

// Whether a line opens a block of its own in a paragraph of prose: a list
// item or a heading.
bool opens_block(QStringView line);

// Line numbers, first and last included.
struct LineSpan {
    int first = 0;
    int last = 0;

    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// The paragraph that holds line `index`: the run of lines around it up to a
// blank line, a list item or a heading (a heading is a paragraph alone). A
// blank line is a paragraph of its own. line_at gives a line's text, or
// nothing past either end of the document. Looks no further than
// reach lines either way, so that a document of one endless run of lines
// costs a keystroke no more than a long paragraph.
LineSpan paragraph_lines(const std::function<std::optional<QString>(int)>& line_at, int index,
                         int reach = 400);

} // namespace tavrin
