#pragma once

class QMainWindow;
class QWidget;

namespace tavrin {

class EditorSubWindow;
class SettingsService;

// Puts the window back where the last quit left it: place, size, maximised,
// docks. Whether the frame still has to be brought onto the screen once the
// window manager has put it around the shown window. The first start keeps
// the window as it is.
bool restore_window_place(QMainWindow& window, SettingsService& settings);

// Moves and shrinks the window so that all its frame is on its screen.
void keep_window_frame_on_screen(QWidget& window);

// Stores what restore_window_place() puts back, and the document in front
// (none when front is null) with its split view.
void store_window_place(QMainWindow& window, SettingsService& settings,
                        const EditorSubWindow* front);

} // namespace tavrin
