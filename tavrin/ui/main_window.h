#pragma once

#include "services/settings.h"
#include "ui/workspace/document_area.h"
#include "ui/workspace/recent_files_menu.h"
#include "ui/workspace/workspace_tree.h"

#include <QMainWindow>
#include <QModelIndex>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTreeView;
class QUrl;

namespace tavrin {

class DocumentAreaHint;
class EditorSubWindow;
class MarkdownFileSystemModel;
class WindowLayout;
class WritingModesMenu;
class WritingStatistics;

// The program's one top-level window: menus, toolbar, status bar and the
// document area. Entry point of every command that concerns more than one
// document. The actions carry their field names as object names.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int max_recent_files = RecentFilesMenu::max_files;

    MainWindow(std::unique_ptr<SettingsService> settings, AppPreferences initial_prefs,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    void open_file(const QString& path);
    // "Nuevo documento…": a new Markdown file in the tree's current folder
    // (the workspace folder when none is current), opened.
    void new_document();
    // "Abrir archivo…": one Markdown file from anywhere, also without a
    // workspace.
    void ask_and_open_file();
    // A link the user followed in the preview of from_document.
    void follow_link(const QUrl& url, const QString& from_document);
    void save_all();
    void toggle_theme(bool enabled);
    void choose_font();
    void toggle_mdi_tabs(bool enabled);
    void export_directory_to_pdf();
    void export_directory_to_html();
    void open_directory();
    void reopen_last_directory();
    void search_in_directory();
    // Opens the file and selects the match; line and column 1-based, the
    // length in characters.
    void open_match_from_search(const QString& file_path, int line, int col, int length);
    // Puts the file at the head of "Recientes" (at most 15, no duplicates)
    // and stores the list.
    void push_recent_file(const QString& path);
    // Opens again, in their order, the documents that were open when the
    // program last ended; those that no longer exist are skipped without a
    // word. Runs by itself once the event loop starts. After
    // restore_window_layout(), also brings back their split view and the
    // document that was in front.
    void restore_open_files();
    // Puts the window back as it was at the last quit: place, size,
    // maximised, docks, and once the documents are open again their split
    // view and the one in front. The first start keeps the usual size. Call
    // before the window is shown; start-up does, tests only when they ask.
    void restore_window_layout();

    // The workspace folder, absent while none is open.
    std::optional<QString> workspace_root() const;
    // Makes the folder the workspace; does not check that it exists.
    void open_directory_path(const QString& root);

    // The open documents, keyed by canonical path, in the order they were
    // filed.
    using EditorEntry = OpenEditors::Entry;
    const std::vector<EditorEntry>& open_editors() const { return documents_->editors().entries(); }
    EditorSubWindow* editor_for(const QString& path) const {
        return documents_->editors().find(path);
    }

    // The tree's row for a path, in the tree's own model (the file system
    // model in the tree's order).
    QModelIndex tree_index(const QString& path) const;
    // The file system model's index for a row of the tree.
    QModelIndex source_index(const QModelIndex& tree_index) const;

    // The tree's context menu for a point of its viewport, as it would pop up.
    std::unique_ptr<QMenu> build_tree_context_menu(const QPoint& pos);
    void tree_new_markdown(const std::optional<QString>& path);
    void tree_new_folder(const std::optional<QString>& path);
    void tree_rename(const QModelIndex& index);
    void tree_delete(const std::optional<QString>& path);
    void tree_open_location(const std::optional<QString>& path);
    void refresh_workspace_tree();

    QTreeView* tree() const { return workspace_->view(); }
    MarkdownFileSystemModel* fs_model() const { return workspace_->model(); }
    QDockWidget* dock() const { return workspace_->dock(); }
    QStringList watched_folders() const { return workspace_->watched_folders(); }

    static constexpr int max_watched_folders = WorkspaceTree::max_watched_folders;
    static constexpr int workspace_refresh_ms = WorkspaceTree::refresh_ms;

    const AppPreferences& preferences() const { return prefs_; }
    const QStringList& recent_files() const { return recent_.files(); }
    QMdiArea* mdi_area() const { return mdi_; }
    QMenu* recent_menu() const { return recent_.menu(); }
    // The statistics panel and the writing goals.
    WritingStatistics* statistics() const { return statistics_; }
    SettingsService& settings() { return *settings_; }

protected:
    // Whatever autosave has not caught yet is written to the autosave files,
    // so that quitting never loses unsaved text; when a copy cannot be
    // written, asks before closing.
    void closeEvent(QCloseEvent* event) override;

private:
    // The one dialog of both commands, titled by the format asked.
    void export_directory(const QString& title);
    void create_actions();
    void create_menu();
    void create_toolbar();
    void create_dock();
    void create_workspace_watcher();
    void on_tree_double_click(const QModelIndex& index);
    void on_tree_context_menu(const QPoint& pos);
    std::optional<QString> tree_target_dir(const std::optional<QString>& path) const;
    // Enter in the tree: opens a file, opens or closes a folder.
    void tree_activate_current();
    // Makes the document of the sub-window the tree's current item.
    void show_in_tree(QMdiSubWindow* sub);
    void attach_workspace_watcher(const std::optional<QString>& root);
    void on_workspace_changed();
    void apply_mdi_mode(const QString& mode);
    void refresh_recent_menu();
    void clear_recent_files();
    void show_preferences();
    void show_pdf_margins();
    void show_diagnostics();
    void show_about();
    // Keeps the record's recent list in step with the window's.
    void set_prefs(const AppPreferences& prefs);

    std::unique_ptr<SettingsService> settings_;
    AppPreferences prefs_;
    QMdiArea* mdi_ = nullptr;
    DocumentAreaHint* area_hint_ = nullptr;
    RecentFilesMenu recent_;
    // The open documents, their sub-windows and what is stored of them.
    DocumentArea* documents_ = nullptr;
    // Place, size and docks across runs; whether restore_open_files() also
    // restores the split view and the front document.
    WindowLayout* layout_ = nullptr;

    // The dock, the tree and its model, the folder watcher and its timer.
    WorkspaceTree* workspace_ = nullptr;
    // The statistics dock and the writing goals of the document in front.
    WritingStatistics* statistics_ = nullptr;
    // Focus mode, typewriter scrolling and full screen without distractions.
    WritingModesMenu* writing_modes_ = nullptr;

    QAction* action_open_dir_ = nullptr;
    QAction* action_reopen_last_dir_ = nullptr;
    QAction* action_search_in_files_ = nullptr;
    QAction* action_export_dir_pdf_ = nullptr;
    QAction* action_export_dir_html_ = nullptr;
    QAction* action_save_all_ = nullptr;
    QAction* action_close_all_ = nullptr;
    QAction* action_exit_ = nullptr;
    QAction* action_theme_dark_ = nullptr;
    QAction* action_font_ = nullptr;
    QAction* action_pdf_margins_ = nullptr;
    QAction* action_preferences_ = nullptr;
    QAction* action_mdi_tabs_ = nullptr;
    QAction* action_new_document_ = nullptr;
    QAction* action_open_file_ = nullptr;
    QAction* action_zoom_in_ = nullptr;
    QAction* action_zoom_out_ = nullptr;
    QAction* action_zoom_reset_ = nullptr;
};

} // namespace tavrin
