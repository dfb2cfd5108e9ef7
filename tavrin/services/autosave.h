#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>

namespace tavrin {

// The private copies of unsaved text, one file per document, named by the
// SHA-1 of the document's resolved path so that two paths to the same file
// share one copy.
class AutosaveService {
public:
    // Uses the `autosave` folder of the application data location and creates
    // it, readable by its owner alone; throws FileError when it cannot.
    AutosaveService();
    explicit AutosaveService(const QString& folder);

    const QString& folder() const { return folder_; }

    QString autosave_path_for(const QString& file_path) const;
    // Absent when there is no copy or it is not readable UTF-8 text.
    std::optional<QString> read_autosave(const QString& file_path) const;
    // The copy gets the document's own permissions (its owner may always
    // read and rewrite it), so it is never more readable than the document.
    // Throws FileError.
    void write_autosave(const QString& file_path, const QString& text) const;
    // Failures are ignored.
    void clear_autosave(const QString& file_path) const;

private:
    QString folder_;
};

// The permissions for a copy of the document (its backup, its autosave
// file): the document's own, plus reading and writing by its owner, who must
// be able to rewrite the copy; only the owner's when the document is missing.
QFileDevice::Permissions copy_permissions_for(const QString& document_path);

// Absolute, native separators, symbolic links resolved as far as the path
// exists.
QString resolved_native_path(const QString& path);

} // namespace tavrin
