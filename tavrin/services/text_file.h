#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrin {

// A text file that could not be read or written; what() is readable text.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes UTF-8 with no tolerance: a byte sequence that is not UTF-8, or a
// NUL, throws.
// "\r\n" and a lone "\r" become "\n"; a leading byte-order mark stays as
// U+FEFF.
QString decode_text(const QByteArray& bytes);

// Reads a whole text file by the rules of decode_text. Throws FileError.
QString read_text_file(const QString& path);

// A whole file's bytes, whatever they are. Throws FileError.
QByteArray read_binary_file(const QString& path);

struct WriteOptions {
    // The new file's permissions; absent, an existing file keeps its own and
    // a new one gets the usual ones.
    const std::optional<QFileDevice::Permissions> permissions = std::nullopt;
    // Whether a link is written through to its target (a document opened
    // through a link stays one) or refused.
    const bool follow_links = true;
    // Runs when the new contents are complete on disk, right before they
    // replace the file; a FileError thrown there cancels the write and leaves
    // the old file.
    const std::function<void()> before_commit = {};
};

// Writes the bytes to the file, replacing it atomically: they go to the
// file's temporary name (temporary_path_for), reach the disk, and that file
// is renamed over the old one, so a failed or killed write leaves the old
// file as it was. A link is written through to its target unless the options
// say otherwise. An existing file
// keeps its permissions unless the options give others. Throws FileError with
// the system's reason.
void write_binary_file(const QString& path, const QByteArray& bytes,
                       const WriteOptions& options = {});

// Brings a file's written contents to the disk, for writers that write by
// name (the PDF engines) before their file is renamed into place. Throws
// FileError with the system's reason.
void sync_file(const QString& path);

// Makes a rename inside the folder last through a power cut; best effort.
void sync_folder(const QString& folder);

// The one hidden name beside a file under which its new contents are written
// before they replace it: ".NAME.part". A write killed before its rename
// leaves at most this file, and the next write of the same file removes it.
QString temporary_path_for(const QString& path);

// "." + file_name + tail, the hidden name of work on a file. A file name of
// nearly 255 bytes would not leave room for the tail: its end is then cut and
// a digest of the whole name stands in its place, so that the same file
// always gets the same name and the name stays within 255 bytes.
QString hidden_work_name(const QString& file_name, const QString& tail);

// The text as UTF-8, with the platform's line separator for "\n": the bytes
// that write_text_file puts on disk.
QByteArray encode_text(const QString& text);

// Writes the text as UTF-8, with the platform's line separator for "\n",
// through write_binary_file. Throws FileError.
void write_text_file(const QString& path, const QString& text, const WriteOptions& options = {});

// Test seam: called with the path halfway through every write; returning true
// makes that write break there, as a full disk would.
void set_write_fault_for_testing(std::function<bool(const QString& path)> fault);

} // namespace tavrin
