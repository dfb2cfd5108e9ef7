#pragma once

#include <QObject>

#include <functional>

class QMainWindow;

namespace tavrin {

class EditorSubWindow;
class SettingsService;

// The window's place, size, maximised state and docks across runs, with the
// document in front and its split view. It watches the window it is made
// for: after a restored place, the window's frame is brought onto the screen
// once the window manager has put it around the shown window.
class WindowLayout : public QObject {
public:
    // front gives the document in front when the layout is stored, or null.
    WindowLayout(QMainWindow& window, SettingsService& settings,
                 std::function<const EditorSubWindow*()> front);

    // Puts the window back as the last quit left it. The first start keeps
    // the window as it is.
    void restore();
    // restore() was asked for: the reopened documents get back their split
    // view and the one in front too.
    bool restored() const { return restored_; }
    // Stores what restore() puts back.
    void store();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves and shrinks the window so that all its frame is on its screen.
    void keep_frame_on_screen();

    QMainWindow& window_;
    SettingsService& settings_;
    std::function<const EditorSubWindow*()> front_;
    bool restored_ = false;
    bool check_frame_at_show_ = false;
};

} // namespace tavrin
