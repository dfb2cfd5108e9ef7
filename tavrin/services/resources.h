#pragma once

#include <QString>

namespace tavrin {

// The root of the source checkout: the folder that holds the package folder
// `tavrin/` and `assets/`.
QString repo_root();

// The root of an installed build, `<prefix>/share/tavrin`, found from the
// folder of the running executable (`<prefix>/bin`); empty when the program
// does not run from an installation.
QString installed_root(const QString& executable_dir);

// The folder whose `assets/` holds the program's own files: the installation's
// when the program is installed, otherwise the checkout's.
QString runtime_root();

// runtime_root()/assets/name; the file need not exist.
QString asset_path(const QString& name);

// True when the program runs from a source checkout rather than an
// installation; only then may a missing icon be generated.
bool running_from_checkout();

} // namespace tavrin
