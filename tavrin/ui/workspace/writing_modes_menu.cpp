/*
 * Adds the writing modes to the view menu and carries out what is chosen there. Focus unit and
 * typewriter scrolling are saved first and then brought to the documents by apply_to_documents_,
 * while full screen is handed to DistractionFree and not stored here. Control also runs the other
 * way: when DistractionFree reports that it was left, the menu entry loses its tick.
 */
#include "ui/workspace/writing_modes_menu.h"

#include "ui/distraction_free.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QSignalBlocker>

namespace tavrin {

WritingModesMenu::WritingModesMenu(QMainWindow& window, QMdiArea& area, QMenu& view_menu,
                                   std::function<void()> apply_to_documents)
    : QObject(&window)
    , window_(window)
    , apply_to_documents_(std::move(apply_to_documents))
    , full_screen_(new DistractionFree(window, area)) {
    const WritingModes modes = load_writing_modes();
    view_menu.addSeparator();
    add_focus_menu(view_menu);

    QAction* typewriter =
        view_menu.addAction(QStringLiteral("Desplazamiento de máquina de escribir"));
    typewriter->setObjectName(QStringLiteral("action_typewriter"));
    typewriter->setCheckable(true);
    // Set before the connection below, so that restoring the stored state does not save it again
    // and call apply_to_documents_ from the constructor.
    typewriter->setChecked(modes.typewriter);
    connect(typewriter, &QAction::toggled, this, &WritingModesMenu::set_typewriter);

    action_full_screen_ =
        view_menu.addAction(QStringLiteral("Pantalla completa sin distracciones"));
    action_full_screen_->setObjectName(QStringLiteral("action_full_screen"));
    action_full_screen_->setCheckable(true);
    action_full_screen_->setShortcut(QKeySequence(Qt::Key_F11));
    // Also on the window: the key must work while the menu bar is hidden.
    window_.addAction(action_full_screen_);
    connect(action_full_screen_, &QAction::toggled, this, &WritingModesMenu::set_full_screen);
    connect(full_screen_, &DistractionFree::left, this, [this] {
        // Without the blocker, removing the tick would emit toggled and call leave() a second time
        // through set_full_screen.
        const QSignalBlocker quiet(action_full_screen_);
        action_full_screen_->setChecked(false);
    });
}

void WritingModesMenu::add_focus_menu(QMenu& view_menu) {
    QMenu* menu = view_menu.addMenu(QStringLiteral("Modo concentración"));
    menu->setObjectName(QStringLiteral("menu_focus_mode"));
    // An action group is exclusive by default, so ticking one unit unticks the one before.
    auto* group = new QActionGroup(menu);
    const FocusUnit stored = load_writing_modes().focus;
    const struct {
        FocusUnit unit;
        QString label;
    } choices[] = {
        {FocusUnit::off, QStringLiteral("Desactivado")},
        {FocusUnit::sentence, QStringLiteral("Frase")},
        {FocusUnit::line, QStringLiteral("Línea")},
        {FocusUnit::paragraph, QStringLiteral("Párrafo")},
    };
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(choice.label);
        action->setObjectName(QStringLiteral("action_focus_") + focus_unit_name(choice.unit));
        action->setCheckable(true);
        action->setChecked(choice.unit == stored);
        group->addAction(action);
        // Copied for the lambda, which runs long after the choices array is gone.
        const FocusUnit unit = choice.unit;
        // triggered fires for the entry the user picks; toggled would also fire for the entry that
        // loses its tick.
        connect(action, &QAction::triggered, this, [this, unit] { choose_focus(unit); });
    }
}

void WritingModesMenu::choose_focus(FocusUnit unit) {
    // The callback carries no value, so the choice has to be stored before it runs.
    save_focus_unit(unit);
    apply_to_documents_();
}

void WritingModesMenu::set_typewriter(bool enabled) {
    save_typewriter(enabled);
    apply_to_documents_();
}

void WritingModesMenu::set_full_screen(bool enabled) {
    if (enabled) {
        // The width is read at each entry, so a changed setting counts the next time.
        full_screen_->enter(load_writing_modes().column_width);
    } else {
        full_screen_->leave();
    }
}

void WritingModesMenu::leave_full_screen() {
    full_screen_->leave();
}

} // namespace tavrin
