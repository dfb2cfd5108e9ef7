#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// Absolute, with symbolic links resolved; a path that does not exist keeps
// its absolute form. Keys the open documents, the recent files and the
// workspace folder.
QString canonical_path(const QString& path);

// Whether path is the folder itself or lies anywhere below it; both in the
// same (canonical) form.
bool is_within(const QString& path, const QString& folder);

// Where path lies once folder has been renamed or moved to moved_to: at the
// same place below it. Absent for a path outside the folder.
std::optional<QString> path_after_move(const QString& path, const QString& folder,
                                       const QString& moved_to);

} // namespace tavrin
