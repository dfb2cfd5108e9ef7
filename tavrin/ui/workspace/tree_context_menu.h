#pragma once

#include <QModelIndex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace tavrin {

class MarkdownFileSystemModel;

// What the entries of the workspace tree's context menu ask of the window.
// Each gets the item the menu was opened on: its path, or the workspace
// folder for the empty space below the rows.
struct TreeMenuCommands {
    std::function<void(const std::optional<QString>& path)> new_markdown;
    std::function<void(const std::optional<QString>& path)> new_folder;
    std::function<void(const QModelIndex& source)> rename;
    std::function<void(const std::optional<QString>& path)> remove;
    std::function<void(const std::optional<QString>& path)> open_location;
    // Lists the workspace folder again.
    std::function<void(const QString& root)> refresh;
};

// The tree's context menu for the model's row under the pointer (an invalid
// index for the space below the rows), as it would pop up; none without a
// workspace. Only an item gets the entries that rename, delete or show it.
// The entries act through commands for as long as parent lives.
std::unique_ptr<QMenu> make_tree_context_menu(QWidget* parent, const MarkdownFileSystemModel& model,
                                              const QModelIndex& source,
                                              const std::optional<QString>& root,
                                              const TreeMenuCommands& commands);

} // namespace tavrin
