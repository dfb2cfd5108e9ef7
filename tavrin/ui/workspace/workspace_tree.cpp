/*
 * Shows the workspace folder in a dock as a tree and turns mouse and key input into calls on
 * requests_. The view works on order_, which wraps model_, so an index passes through source_index
 * before the model or a request sees it, and through tree_index on the way back. A change on disk
 * goes from the watcher to folder_changed, waits on the timer and ends in refresh, which lists the
 * root again through show_folder. create_watcher has to run before attach_watcher or
 * watched_folders, since both use watcher_ unchecked.
 */
#include "ui/workspace/workspace_tree.h"

#include "services/file_paths.h"
#include "services/workspace_files.h"
#include "ui/file_model.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeySequence>
#include <QMainWindow>
#include <QTimer>
#include <QTreeView>

namespace tavrin {

WorkspaceTree::WorkspaceTree(QMainWindow& window, std::function<bool()> watching_on,
                             Requests requests)
    : QObject(&window)
    , watching_on_(std::move(watching_on))
    , requests_(std::move(requests)) {
    dock_ = new QDockWidget(QStringLiteral("Documentos"), &window);
    // QMainWindow finds a dock by its object name when it saves and restores a layout, so changing
    // the name would lose the stored position.
    dock_->setObjectName(QStringLiteral("dock_documents"));
    dock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock_->setFeatures(QDockWidget::DockWidgetMovable);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock_);

    view_ = new QTreeView(dock_);
    view_->setHeaderHidden(true);
    // Every row is one line with an icon; the view then lays out a folder of
    // 100,000 files without asking each row its height.
    view_->setUniformRowHeights(true);
    // With the default triggers a double click or F2 could edit the name in place, since the model
    // is writable. Renaming goes through requests_.rename instead.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { requests_.double_click(source_index(index)); });
    connect(view_, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& pos) { requests_.context_menu(pos); });
    dock_->setWidget(view_);
    // Return is the main key and Enter the one on the number pad; Qt tells them apart.
    add_key({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
            [this] { activate_current(); });
    add_key({QKeySequence(Qt::Key_F2)},
            [this] { requests_.rename(source_index(view_->currentIndex())); });
    add_key({QKeySequence(QKeySequence::Delete)}, [this] {
        const QModelIndex current = source_index(view_->currentIndex());
        if (current.isValid()) {
            requests_.remove(model_->path_for_index(current));
        }
    });

    // The view gets the model with the first workspace: a model without a
    // root path would list the whole file system.
    model_ = new MarkdownFileSystemModel(&window);
    model_->setReadOnly(false);
    order_ = new WorkspaceTreeOrder(model_, &window);
}

void WorkspaceTree::add_key(const QList<QKeySequence>& keys, const std::function<void()>& act) {
    auto* action = new QAction(view_);
    // A widget shortcut works through the widget that the action is added to, so addAction below
    // is as necessary as the context.
    action->setShortcuts(keys);
    // Only while the tree has the focus: Delete and Enter belong to the
    // editor everywhere else.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, act);
    view_->addAction(action);
}

QStringList WorkspaceTree::watched_folders() const {
    return watcher_->directories();
}

QModelIndex WorkspaceTree::source_index(const QModelIndex& tree_index) const {
    return order_->mapToSource(tree_index);
}

QModelIndex WorkspaceTree::tree_index(const QString& path) const {
    return order_->mapFromSource(model_->index(path));
}

void WorkspaceTree::show_folder(const QString& root) {
    // The order matters: the model gets its root first, then the view gets its model, and last the
    // root index, which must belong to the model that the view shows.
    model_->set_root_path(root);
    // True on the first call only. The header has no section 0 to set a resize mode on until the
    // view has a model.
    if (view_->model() != order_) {
        view_->setModel(order_);
        // The names come first and whole; size, type and date follow them.
        view_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    }
    view_->setRootIndex(tree_index(root));
}

void WorkspaceTree::show_file(const QString& path) {
    const std::optional<QString>& root = model_->root_path();
    if (!root || !is_within(path, *root)) {
        return;
    }
    const QModelIndex index = tree_index(path);
    if (index.isValid()) {
        view_->setCurrentIndex(index);
        view_->scrollTo(index);
    }
}

void WorkspaceTree::activate_current() {
    const QModelIndex current = view_->currentIndex();
    // The path comes from the source index, but expanding a row needs the view's own index, so
    // current is kept unmapped.
    const std::optional<QString> path = model_->path_for_index(source_index(current));
    if (!path) {
        return;
    }
    if (QFileInfo(*path).isDir()) {
        view_->setExpanded(current, !view_->isExpanded(current));
        return;
    }
    requests_.open_file(*path);
}

void WorkspaceTree::create_watcher(QMainWindow& window) {
    watcher_ = new QFileSystemWatcher(&window);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &WorkspaceTree::folder_changed);
    refresh_timer_ = new QTimer(&window);
    refresh_timer_->setSingleShot(true);
    refresh_timer_->setInterval(refresh_ms);
    connect(refresh_timer_, &QTimer::timeout, this, &WorkspaceTree::refresh);
}

void WorkspaceTree::attach_watcher(const std::optional<QString>& root) {
    // Remembered even while watching is off, since refresh lists this root whether or not folders
    // are watched.
    watch_root_ = root;
    const QStringList watched = watcher_->directories();
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    if (!root || !watching_on_()) {
        return;
    }
    // QFileSystemWatcher does not look into subfolders by itself, so they are listed and added one
    // by one, up to the limit.
    watcher_->addPaths(list_workspace_folders(canonical_path(*root), max_watched_folders));
}

void WorkspaceTree::folder_changed() {
    // Asked again here because the watcher keeps its folders when watching is switched off between
    // two attaches.
    if (!watch_root_ || !watching_on_()) {
        return;
    }
    // Starting a running timer sets it back to the full interval: changes at 0, 200 and 300 ms
    // give one refresh at about 650 ms.
    refresh_timer_->start();
}

void WorkspaceTree::refresh() {
    if (!watch_root_) {
        return;
    }
    const QString root = canonical_path(*watch_root_);
    const QModelIndex current = source_index(view_->currentIndex());
    // Kept as a path, because an index may not outlive the new listing. A file deleted or renamed
    // meanwhile fails the exists() test below, and one the tree does not list gives an invalid
    // index; in both cases the current row is left alone.
    const std::optional<QString> remembered =
        current.isValid() ? model_->path_for_index(current) : std::nullopt;
    show_folder(root);
    if (remembered && QFileInfo::exists(*remembered)) {
        const QModelIndex again = tree_index(*remembered);
        if (again.isValid()) {
            view_->setCurrentIndex(again);
            view_->scrollTo(again);
        }
    }
}

} // namespace tavrin
