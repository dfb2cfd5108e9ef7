#pragma once

#include "services/writing_modes.h"

#include <QObject>

#include <functional>

class QAction;
class QActionGroup;
class QMainWindow;
class QMdiArea;
class QMenu;

namespace tavrin {

class DistractionFree;

// The ways of writing in the "Ver" menu: "Modo concentración" with its
// unit, "Desplazamiento de máquina de escribir" and "Pantalla completa sin
// distracciones" (F11). A choice is stored at once and every open document
// follows it through apply_to_documents.
class WritingModesMenu : public QObject {
    Q_OBJECT

public:
    WritingModesMenu(QMainWindow& window, QMdiArea& area, QMenu& view_menu,
                     std::function<void()> apply_to_documents);

    DistractionFree& full_screen() const { return *full_screen_; }
    // Brings the window back from full screen, if it is there.
    void leave_full_screen();

private:
    void add_focus_menu(QMenu& view_menu);
    void choose_focus(FocusUnit unit);
    void set_typewriter(bool enabled);
    void set_full_screen(bool enabled);

    QMainWindow& window_;
    std::function<void()> apply_to_documents_;
    DistractionFree* full_screen_ = nullptr;
    QAction* action_full_screen_ = nullptr;
};

} // namespace tavrin
