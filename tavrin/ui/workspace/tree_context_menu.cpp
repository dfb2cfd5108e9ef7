/*
 * Builds the menu afresh for one row or for the empty space, fixing at that moment what each entry
 * will act on. The commands are copied into the entries, so the caller's TreeMenuCommands need not
 * outlive the call.
 */
#include "ui/workspace/tree_context_menu.h"

#include "ui/file_model.h"

#include <QMenu>
#include <QPersistentModelIndex>

namespace tavrin {

std::unique_ptr<QMenu> make_tree_context_menu(QWidget* parent, const MarkdownFileSystemModel& model,
                                              const QModelIndex& source,
                                              const std::optional<QString>& root,
                                              const TreeMenuCommands& commands) {
    // The caller must be ready for a null menu.
    if (!root) {
        return nullptr;
    }
    const bool on_item = source.isValid();
    const std::optional<QString> target = on_item ? model.path_for_index(source) : root;
    auto menu = std::make_unique<QMenu>(parent);
    // With parent as the context object, the connection ends when parent is destroyed.
    menu->addAction(QStringLiteral("Nuevo Markdown…"), parent,
                    [run = commands.new_markdown, target] { run(target); });
    menu->addAction(QStringLiteral("Nueva carpeta…"), parent,
                    [run = commands.new_folder, target] { run(target); });
    if (on_item) {
        // The row may move while the menu is open: the model lists in the
        // background.
        const QPersistentModelIndex persistent(source);
        menu->addSeparator();
        // Renaming takes the row itself, the other commands a path. Should the row be removed
        // meanwhile, the persistent index turns invalid and that is what rename receives.
        menu->addAction(QStringLiteral("Renombrar…"), parent,
                        [run = commands.rename, persistent] { run(persistent); });
        menu->addAction(QStringLiteral("Borrar…"), parent,
                        [run = commands.remove, target] { run(target); });
        menu->addAction(QStringLiteral("Abrir ubicación"), parent,
                        [run = commands.open_location, target] { run(target); });
    }
    menu->addSeparator();
    // Gets the workspace folder even when the menu was opened on an item.
    menu->addAction(QStringLiteral("Refrescar"), parent,
                    [run = commands.refresh, folder = *root] { run(folder); });
    return menu;
}

} // namespace tavrin
