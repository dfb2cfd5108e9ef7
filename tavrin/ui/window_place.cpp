#include "ui/window_place.h"

#include "services/file_paths.h"
#include "services/settings.h"
#include "services/window_placement.h"
#include "ui/editor_subwindow.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace tavrin {

bool restore_window_place(QMainWindow& window, SettingsService& settings) {
    const QByteArray stored = settings.load_window_geometry();
    if (stored.isEmpty() || !window.restoreGeometry(stored)) {
        return false;
    }
    window.restoreState(settings.load_window_state());
    if (window.isMaximized() || window.isFullScreen()) {
        return false;
    }
    // A place stored on a larger screen, or on one that is gone, comes back
    // on a screen there is now, whole. Qt fits the window itself, but not
    // its frame, which is only known once the window is shown.
    keep_window_frame_on_screen(window);
    return true;
}

void keep_window_frame_on_screen(QWidget& window) {
    if (window.isMaximized() || window.isFullScreen()) {
        return;
    }
    const QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect frame = window.frameGeometry();
    const QRect kept = keep_on_screen(frame, screen->availableGeometry());
    if (kept != frame) {
        window.resize(window.size() - (frame.size() - kept.size()));
        window.move(kept.topLeft());
    }
}

void store_window_place(QMainWindow& window, SettingsService& settings,
                        const EditorSubWindow* front) {
    settings.save_window_layout(window.saveGeometry(), window.saveState());
    settings.save_active_file(front != nullptr ? canonical_path(front->file_path()) : QString());
    if (front != nullptr) {
        settings.save_split_view(front->split_mode(), front->split_ratio());
    }
}

} // namespace tavrin
