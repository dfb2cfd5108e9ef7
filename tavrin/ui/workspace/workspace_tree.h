#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDockWidget;
class QFileSystemWatcher;
class QMainWindow;
class QPoint;
class QTimer;
class QTreeView;

namespace tavrin {

class MarkdownFileSystemModel;
class WorkspaceTreeOrder;

// The workspace folder shown as a tree in the dock "Documentos", and the
// watch on its folders that keeps the tree current. The tree's view shows
// the model through its order; "source" indexes are the model's own.
class WorkspaceTree : public QObject {
    Q_OBJECT

public:
    static constexpr int max_watched_folders = 1500;
    static constexpr int refresh_ms = 350;

    // What the tree's mouse and keys ask of the window.
    struct Requests {
        std::function<void(const QModelIndex& source)> double_click;
        // A point of the view's viewport.
        std::function<void(const QPoint& pos)> context_menu;
        std::function<void(const QString& path)> open_file;
        std::function<void(const QModelIndex& source)> rename;
        std::function<void(const std::optional<QString>& path)> remove;
    };

    // Docks the tree at the window's left. watching_on tells, at each attach
    // and each notice of a change, whether the tree follows its folders.
    WorkspaceTree(QMainWindow& window, std::function<bool()> watching_on, Requests requests);

    QDockWidget* dock() const { return dock_; }
    QTreeView* view() const { return view_; }
    MarkdownFileSystemModel* model() const { return model_; }
    QStringList watched_folders() const;

    // The view's row for a path, and the model's index for a row of the view.
    QModelIndex tree_index(const QString& path) const;
    QModelIndex source_index(const QModelIndex& tree_index) const;

    // Lists the folder (canonical) as the tree's top level.
    void show_folder(const QString& root);
    // Makes the file the current row, when the tree shows it.
    void show_file(const QString& path);
    // Enter: opens a file, opens or closes a folder.
    void activate_current();

    void create_watcher(QMainWindow& window);
    // Watches the workspace's folders, at most max_watched_folders of them,
    // or none without a workspace or while watching is off.
    void attach_watcher(const std::optional<QString>& root);
    // A burst of changes gives one refresh, refresh_ms after the last.
    void folder_changed();
    // Lists the workspace again, keeping the current row where it still is.
    void refresh();

private:
    void add_key(const QList<QKeySequence>& keys, const std::function<void()>& act);

    std::function<bool()> watching_on_;
    Requests requests_;
    QDockWidget* dock_ = nullptr;
    QTreeView* view_ = nullptr;
    MarkdownFileSystemModel* model_ = nullptr;
    WorkspaceTreeOrder* order_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    std::optional<QString> watch_root_;
};

} // namespace tavrin
