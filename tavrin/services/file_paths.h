#pragma once

#include <QString>

namespace tavrin {

// Absolute, with symbolic links resolved; a path that does not exist keeps
// its absolute form. Keys the open documents, the recent files and the
// workspace folder.
QString canonical_path(const QString& path);

} // namespace tavrin
