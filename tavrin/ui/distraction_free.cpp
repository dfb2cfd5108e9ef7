#include "ui/distraction_free.h"

#include "ui/editor_subwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace tavrin {

namespace {

EditorSubWindow* document_of(QMdiSubWindow* sub) {
    return sub != nullptr ? qobject_cast<EditorSubWindow*>(sub->widget()) : nullptr;
}

} // namespace

DistractionFree::DistractionFree(QMainWindow& window, QMdiArea& area)
    : QObject(&window)
    , window_(window)
    , area_(area) {
    // On the window itself, not in a menu: the menu bar is hidden while
    // the key is wanted.
    escape_ = new QAction(&window_);
    escape_->setObjectName(QStringLiteral("action_leave_full_screen"));
    escape_->setShortcut(QKeySequence(Qt::Key_Escape));
    escape_->setEnabled(false);
    window_.addAction(escape_);
    connect(escape_, &QAction::triggered, this, &DistractionFree::leave);
    connect(&area_, &QMdiArea::subWindowActivated, this, &DistractionFree::follow_front);
}

void DistractionFree::enter(int column_width) {
    column_width_ = column_width;
    if (active_) {
        return;
    }
    before_ = {window_.geometry(),
               window_.saveState(),
               window_.windowState(),
               !window_.menuBar()->isHidden(),
               !window_.statusBar()->isHidden(),
               area_.viewMode(),
               {}};
    for (QMdiSubWindow* sub : area_.subWindowList()) {
        before_.sub_windows.append({sub, sub->geometry(), sub->windowState()});
    }
    active_ = true;
    escape_->setEnabled(true);
    hide_window_parts();
    // The tabbed view keeps room for its tabs even when they are hidden: the
    // front document is shown maximised and frameless among sub-windows
    // instead.
    QMdiSubWindow* front = area_.activeSubWindow();
    area_.setViewMode(QMdiArea::SubWindowView);
    follow_front(front);
    window_.showFullScreen();
}

void DistractionFree::hide_window_parts() {
    window_.menuBar()->hide();
    window_.statusBar()->hide();
    for (QToolBar* bar : window_.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->hide();
    }
    for (QDockWidget* dock :
         window_.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        dock->hide();
    }
}

void DistractionFree::follow_front(QMdiSubWindow* front) {
    if (!active_) {
        return;
    }
    EditorSubWindow* document = document_of(front);
    if (document == document_) {
        return;
    }
    restore_frame();
    strip_frame(front);
    if (document_) {
        document_->leave_distraction_free();
    }
    document_ = document;
    if (document_) {
        document_->enter_distraction_free(column_width_);
    }
}

void DistractionFree::strip_frame(QMdiSubWindow* sub) {
    if (sub == nullptr) {
        return;
    }
    stripped_ = sub;
    stripped_flags_ = sub->windowFlags();
    // New flags hide a widget until it is shown again.
    sub->setWindowFlags(stripped_flags_ | Qt::FramelessWindowHint);
    sub->showMaximized();
}

void DistractionFree::restore_frame() {
    if (!stripped_) {
        return;
    }
    const bool front = stripped_ == area_.activeSubWindow();
    stripped_->setWindowFlags(stripped_flags_);
    stripped_->showNormal();
    if (front) {
        area_.setActiveSubWindow(stripped_);
    }
    stripped_ = nullptr;
}

void DistractionFree::leave() {
    if (!active_) {
        return;
    }
    if (document_) {
        document_->leave_distraction_free();
    }
    document_ = nullptr;
    active_ = false;
    escape_->setEnabled(false);
    QMdiSubWindow* front = area_.activeSubWindow();
    restore_frame();
    area_.setViewMode(before_.view_mode);
    if (before_.view_mode == QMdiArea::SubWindowView) {
        for (const SubWindowPlace& place : before_.sub_windows) {
            if (place.sub) {
                place.sub->setWindowState(place.states);
                if (!(place.states & (Qt::WindowMaximized | Qt::WindowMinimized))) {
                    place.sub->setGeometry(place.geometry);
                }
            }
        }
        if (front != nullptr) {
            area_.setActiveSubWindow(front);
        }
    }
    window_.menuBar()->setVisible(before_.menu_bar_shown);
    window_.statusBar()->setVisible(before_.status_bar_shown);
    // Out of full screen, back to maximised or to the place and size it had;
    // then the docks and toolbars with their sizes. (Qt's saved geometry
    // would keep a maximised window full screen, and puts a normal one back
    // by its frame, which a window manager may not have drawn yet.)
    window_.setWindowState(before_.window_states);
    if (!(before_.window_states & (Qt::WindowMaximized | Qt::WindowMinimized))) {
        window_.setGeometry(before_.geometry);
    }
    window_.restoreState(before_.state);
    Q_EMIT left();
}

} // namespace tavrin
