#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tavrin {

// The text that decode_text (services/text_file.h) gives for the bytes, or
// nothing where it throws: strict UTF-8 without NULs, "\r\n" and a lone "\r" turned into
// "\n", a leading byte-order mark kept. Several times faster on prose with
// accented letters, where the general decoder leaves its fast path at every
// one of them; searching thousands of files spends most of its time here.
std::optional<QString> try_decode_text(QByteArrayView bytes);

} // namespace tavrin
