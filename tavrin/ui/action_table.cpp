/*
 * Builds one QAction from plain values and connects its handler to toggled when an initial checked
 * state is given, otherwise to triggered.
 */
#include "ui/action_table.h"

#include <QAction>

namespace tavrin {

QAction* make_action(QObject* owner, const char* name, const QString& label,
                     const QKeySequence& shortcut, const std::function<void(bool)>& handler,
                     std::optional<bool> checked) {
    auto* action = new QAction(label, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    if (checked) {
        // The state comes before the handler, so setting it up calls none.
        action->setCheckable(true);
        action->setChecked(*checked);
        // toggled also fires when code changes the state with setChecked, so the handler hears
        // more than the user's clicks.
        QObject::connect(action, &QAction::toggled, owner, handler);
    } else {
        QObject::connect(action, &QAction::triggered, owner, handler);
    }
    return action;
}

} // namespace tavrin
