#pragma once

class QTemporaryDir;

namespace tavrin::bench {

// Puts HOME, the settings store, the data folder and the cache inside folder,
// so that a benchmark never reads or writes the user's own, and runs
// offscreen unless a platform is named. Call before the QApplication exists.
void use_private_folders(const QTemporaryDir& folder);

// Qt WebEngine will not start its sandbox as root. Call before the module
// loads.
void allow_webengine_as_root();

// Names the application as the program does, so that the settings store and
// the data folder are the program's.
void name_application();

// Runs the benchmarks registered in this program with the command line's
// options; the result is the exit status.
int run_benchmarks(int& argc, char** argv);

} // namespace tavrin::bench
