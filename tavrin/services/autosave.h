#pragma once

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

// One copy in the store together with the document it was made for.
struct AutosaveCopy {
    // The document's resolved path, as recorded beside the copy.
    const QString document_path;
    // The copy itself.
    const QString copy_path;
};

// The private copies of unsaved text, one file per document, named by the
// SHA-1 of the document's resolved path so that two paths to the same file
// share one copy. The name cannot be turned back into the path, so each copy
// has a side file holding that path; copies written before side files
// existed still load by their document's path, they are only not listed.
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

    // The copies whose document is known, in the order of their names.
    std::vector<AutosaveCopy> copies() const;
    // Deletes the copy and its side file; failures are ignored.
    void discard(const AutosaveCopy& copy) const;

private:
    QString folder_;
};

// The permissions for a copy of the document (its backup, its autosave
// file): the document's own, plus reading and writing by its owner, who must
// be able to rewrite the copy; only the owner's when the document is missing.
QFileDevice::Permissions copy_permissions_for(const QString& document_path);

// The copies to offer at start as texts of documents that are gone: their
// document does not exist and is not among the paths about to be shown.
std::vector<AutosaveCopy> vanished_copies(const std::vector<AutosaveCopy>& copies,
                                          const QStringList& shown_paths,
                                          const std::function<bool(const QString&)>& exists);

// What the recovery question says of the copy, so that a user asked about
// several documents at start knows which one: "«Capítulo 1.md» en Borradores
// — copia de las 21:15". The folder is given relative to the workspace (none
// for its top, the full folder outside it); a copy of another day gives its
// date too.
QString recovery_details(const QString& file_path, const std::optional<QString>& workspace_root,
                         const QDateTime& copy_time, const QDateTime& now);

// Absolute, native separators, symbolic links resolved as far as the path
// exists.
QString resolved_native_path(const QString& path);

} // namespace tavrin
