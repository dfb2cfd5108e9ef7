#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

namespace tavrin {

// A text file that could not be read or written; what() is readable text.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes UTF-8 with no tolerance: a byte sequence that is not UTF-8 throws.
// "\r\n" and a lone "\r" become "\n"; a leading byte-order mark stays as
// U+FEFF.
QString decode_text(const QByteArray& bytes);

// Reads a whole text file by the rules of decode_text. Throws FileError.
QString read_text_file(const QString& path);

// Writes the text as UTF-8, with the platform's line separator for "\n".
// The file is replaced atomically (a temporary file beside it, renamed over
// it) and keeps its permissions, so a failed write leaves the old file as it
// was. Throws FileError.
void write_text_file(const QString& path, const QString& text);

// Test seam: called with the path halfway through every write; returning true
// makes that write break there, as a full disk would.
void set_write_fault_for_testing(std::function<bool(const QString& path)> fault);

} // namespace tavrin
