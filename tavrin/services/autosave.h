#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// The private copies of unsaved text, one file per document, named by the
// SHA-1 of the document's resolved path so that two paths to the same file
// share one copy.
class AutosaveService {
public:
    // Uses the `autosave` folder of the application data location and creates
    // it; throws FileError when it cannot.
    AutosaveService();
    explicit AutosaveService(const QString& folder);

    const QString& folder() const { return folder_; }

    QString autosave_path_for(const QString& file_path) const;
    // Absent when there is no copy or it is not readable UTF-8 text.
    std::optional<QString> read_autosave(const QString& file_path) const;
    // Throws FileError.
    void write_autosave(const QString& file_path, const QString& text) const;
    // Failures are ignored.
    void clear_autosave(const QString& file_path) const;

private:
    QString folder_;
};

// Absolute, native separators, symbolic links resolved as far as the path
// exists.
QString resolved_native_path(const QString& path);

} // namespace tavrin
