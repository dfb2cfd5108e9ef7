/*
 * Restores and stores the window's place, and checks the frame's position after a restore. The
 * check runs up to twice: shortly after the window is shown, and again at its first activation.
 */
#include "ui/workspace/window_layout.h"

#include "ui/window_place.h"

#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <utility>

namespace tavrin {

WindowLayout::WindowLayout(QMainWindow& window, SettingsService& settings,
                           std::function<const EditorSubWindow*()> front)
    : QObject(&window)
    , window_(window)
    , settings_(settings)
    , front_(std::move(front)) {
    window.installEventFilter(this);
}

void WindowLayout::restore() {
    // Set even when no stored place is found, since it records the request and not its success.
    restored_ = true;
    if (restore_window_place(window_, settings_)) {
        check_frame_at_show_ = true;
    }
}

void WindowLayout::store() {
    store_window_place(window_, settings_, front_());
}

void WindowLayout::keep_frame_on_screen() {
    keep_window_frame_on_screen(window_);
}

bool WindowLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) {
        return false;
    }
    if (event->type() == QEvent::Show && check_frame_at_show_) {
        // Deferred until control returns to the event loop; the flag stays set for the check at
        // activation.
        QTimer::singleShot(0, this, &WindowLayout::keep_frame_on_screen);
    }
    // A window manager puts its frame around the window after showing it;
    // by the first activation the frame is known.
    if (event->type() == QEvent::ActivationChange && window_.isActiveWindow() &&
        std::exchange(check_frame_at_show_, false)) {
        // The exchange comes last in the condition, so losing activation does not use up the flag.
        keep_frame_on_screen();
    }
    // The event is only watched and still reaches the window.
    return false;
}

} // namespace tavrin
