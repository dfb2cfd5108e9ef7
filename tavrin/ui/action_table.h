#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QObject;

namespace tavrin {

// One row of a window's table of actions: the field of Owner the action
// goes into, and the action's object name, label and shortcut.
template <class Owner>
struct ActionRow {
    QAction* Owner::*field;
    const char* name;
    QString label;
    QKeySequence shortcut;
    // Called on triggered, or with the new state on toggled.
    std::function<void(bool)> handler;
    // A checkable action's initial state.
    std::optional<bool> checked = std::nullopt;
};

// The action of a row, a child of owner, its handler connected with owner
// as the context.
QAction* make_action(QObject* owner, const char* name, const QString& label,
                     const QKeySequence& shortcut, const std::function<void(bool)>& handler,
                     std::optional<bool> checked);

template <class Owner>
QAction* make_action(QObject* owner, const ActionRow<Owner>& row) {
    return make_action(owner, row.name, row.label, row.shortcut, row.handler, row.checked);
}

} // namespace tavrin
