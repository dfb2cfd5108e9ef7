#pragma once

#include <QByteArrayView>
#include <QString>

// What the fuzz targets hold true of any input; shared by the libFuzzer
// targets and by the test that replays the inputs kept from them. Each
// returns an empty text when the input passes, and otherwise what went wrong.
namespace tavrin::fuzz {

// The strict UTF-8 decoders (decode_text and try_decode_text) agree with each
// other and with Qt's own decoding: they accept exactly the bytes that Qt
// decodes without a replacement character, and give Qt's text with its line
// ends made "\n".
QString check_decoder(QByteArrayView bytes);

// The highlighter's line styler, on one line in either fence state: every
// range lies inside the line and the fence state that follows is the right
// one. The first byte picks the fence state (bit 0) and whether the rest is
// read as UTF-8 or as raw UTF-16 code units (bit 1).
QString check_line_styler(QByteArrayView bytes);

// Search in files' matching: every match of make_pattern + find_matches lies
// inside its line and equals the needle under the chosen case rule; with case
// sensitivity the matches are exactly those of a plain search. The first byte
// holds the options (bit 0 case sensitive, bit 1 whole words), the second the
// needle's length in bytes; then the needle and the text, both UTF-8.
QString check_search(QByteArrayView bytes);

} // namespace tavrin::fuzz
