#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace tavrin {

// The window's commands that make or pick one document. Each asks through
// the dialog seam with parent behind it.

// Makes a new, empty Markdown document in folder, asking its name as the
// tree's "Nuevo Markdown…" does; without a folder (no workspace) first asks
// which folder, starting at start_folder. The new file's canonical path;
// nothing when a question was cancelled or the file could not be made.
std::optional<QString> new_document(QWidget* parent, const std::optional<QString>& folder,
                                    const QString& start_folder);

// Asks for one Markdown file to open, from anywhere, starting at
// start_folder. Nothing when cancelled.
std::optional<QString> ask_document_to_open(QWidget* parent, const QString& start_folder);

} // namespace tavrin
