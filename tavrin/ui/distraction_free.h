#pragma once

#include <QByteArray>
#include <QList>
#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <QRect>

class QAction;
class QMainWindow;
class QMdiSubWindow;

namespace tavrin {

class EditorSubWindow;

// Full screen without distractions: the main window full screen with
// nothing but the front document's editor, its text in a centred column.
// Menus, toolbars, docks, the status bar, the document tabs and each
// document's own toolbar, outline and preview go; Esc or leave() brings back
// the window exactly as it was before, down to the size of its docks and
// whether it was maximised.
class DistractionFree : public QObject {
    Q_OBJECT

public:
    DistractionFree(QMainWindow& window, QMdiArea& area);

    bool active() const { return active_; }
    // column_width in characters of the editor's font.
    void enter(int column_width);
    void leave();

Q_SIGNALS:
    // The window is back as it was, whoever asked.
    void left();

private:
    // Shows the document in front the way full screen does, and the one
    // that was in front before as it was.
    void follow_front(QMdiSubWindow* front);
    void hide_window_parts();
    // Shows the sub-window maximised without its frame, or as it was.
    void strip_frame(QMdiSubWindow* sub);
    void restore_frame();

    QMainWindow& window_;
    QMdiArea& area_;
    QAction* escape_ = nullptr;
    bool active_ = false;
    int column_width_ = 80;
    QPointer<EditorSubWindow> document_;
    // The sub-window shown without its frame, and its flags before.
    QPointer<QMdiSubWindow> stripped_;
    Qt::WindowFlags stripped_flags_;

    struct SubWindowPlace {
        QPointer<QMdiSubWindow> sub;
        QRect geometry;
        Qt::WindowStates states;
    };
    // What leave() puts back.
    struct Before {
        QRect geometry;
        QByteArray state;
        Qt::WindowStates window_states;
        bool menu_bar_shown = true;
        bool status_bar_shown = true;
        QMdiArea::ViewMode view_mode = QMdiArea::TabbedView;
        QList<SubWindowPlace> sub_windows;
    } before_;
};

} // namespace tavrin
