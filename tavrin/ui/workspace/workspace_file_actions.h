#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace tavrin {

class OpenEditors;

// The file operations of the workspace tree. Each asks its questions through
// the dialog seam with parent behind them, reports a refusal or a failure in
// a box and leaves everything as it was then.

// The folder that a new item goes into: none without a workspace, the
// workspace folder for no path, the path itself for a folder, and otherwise
// the folder that holds it, so that a new file lands beside the one chosen.
std::optional<QString> target_folder(const std::optional<QString>& root,
                                     const std::optional<QString>& path);

// Asks for a name and creates an empty Markdown file of that name in the
// folder; ".md" is added unless the name ends in ".md" or ".markdown" in any
// letter case. The new file's canonical path; nothing when the question was
// cancelled or left blank, or the file could not be made.
std::optional<QString> new_markdown_file(QWidget* parent, const QString& folder);

// Asks for a name and creates that folder, with any missing parents.
void new_folder(QWidget* parent, const QString& folder);

// Asks for a new name, the base name selected, and renames the file or
// folder; a file typed without its extension keeps it. The documents open at
// or below the path follow it, filed anew under their new paths. Whether any
// did.
bool rename_entry(QWidget* parent, const QString& path, OpenEditors& open);

// Asks, with No as the default, and deletes the file or the whole folder;
// never the workspace folder itself. A document open on a deleted file is
// taken out of the registry and asked to close; those inside a deleted folder
// stay open, their text now only in their editors. Whether the registry
// changed.
bool delete_entry(QWidget* parent, const QString& path, const QString& root, OpenEditors& open);

// Opens the folder, or the folder that holds the file, in the desktop.
void open_location(const QString& path);

} // namespace tavrin
