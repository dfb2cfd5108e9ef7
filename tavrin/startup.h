#pragma once

#include <QString>

#include <memory>

class QApplication;
class QWidget;

namespace tavrin {

class MainWindow;

// Where the program's own files are, whether a missing icon may be drawn, and
// where the page libraries that come with the program are.
struct StartupPaths {
    const QString runtime_root;
    const bool from_checkout;
    const QString libraries;
};

// The paths of this process: the installation's, or the source checkout's.
StartupPaths detect_startup_paths();

// On Windows, groups the taskbar buttons under the program's own identity;
// does nothing elsewhere. Must run before the QApplication exists.
void set_windows_app_identity();

// The icon's path when the file exists, drawing it first when it is missing
// and the program runs from a checkout; empty otherwise. Never fails.
QString ensure_icon(const StartupPaths& paths);

// Names the application and its organisation. Both place the settings store
// and the data folder, so this comes before any store or standard path is
// asked for.
void name_application();

// The folder in which the program's instances meet: its data folder, one per
// user. Call after name_application.
QString instance_folder();

// Brings the window to the front of the desktop, out of its minimised state,
// when a later start of the program asks for it.
void bring_forward(QWidget& window);

// Everything start-up does between creating the QApplication and running its
// event loop: names the application, finds the icon, reads the preferences,
// applies the theme and font, and builds and shows the main window.
std::unique_ptr<MainWindow> start_up(QApplication& app, const StartupPaths& paths);

// What start-up found, one "name=value" line each: the runtime root, whether
// it is a checkout, whether the application and the window carry an icon, the
// web engine flag and the folder of the page libraries. Lets the installation tests see an installed program's
// state from outside, without an option on its command line.
QString startup_report(const StartupPaths& paths, const MainWindow& window);
// Makes a terminate or hang-up signal (logout, shutdown, kill) close the
// window the normal way, on the event loop, so that its close handling writes
// the autosave copies before the program ends. Call once, after the
// QApplication exists; does nothing where these signals do not exist.
void close_on_termination_signals(QWidget& window);

} // namespace tavrin
