/*
 * Builds the main window and routes its commands to the objects that do the work: the document
 * area, the workspace tree, the layout, the recent list and the settings. Paths picked in a
 * dialog, the tree or the recent list reach the document area through open_file(), and a chosen
 * folder becomes the workspace through open_directory_path(). A changed theme, font, tab mode or
 * folder is applied to the running window, recorded in prefs_ by set_prefs() and saved through
 * settings_. The helpers are raw pointers filled in during construction, so the order of the steps
 * there matters. Saved documents return only once the event loop runs, and closeEvent() stores
 * them again.
 */
#include "ui/main_window.h"

#include "services/file_paths.h"
#include "services/theme.h"
#include "ui/action_table.h"
#include "ui/diagnostics_dialog.h"
#include "ui/dialogs.h"
#include "ui/document/editor_zoom.h"
#include "ui/document_area_hint.h"
#include "ui/editor_subwindow.h"
#include "ui/file_model.h"
#include "ui/pdf_margins_dialog.h"
#include "ui/preferences_dialog.h"
#include "ui/workspace/document_commands.h"
#include "ui/workspace/folder_dialogs.h"
#include "ui/workspace/format_menu.h"
#include "ui/workspace/tree_context_menu.h"
#include "ui/workspace/window_layout.h"
#include "ui/workspace/workspace_file_actions.h"
#include "ui/workspace/writing_modes_menu.h"
#include "ui/workspace/writing_statistics.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

namespace tavrin {

namespace {

// The pieces join into one string with nothing between them, so a piece that ends in mid-sentence
// needs its own trailing space.
const QString about_text = QStringLiteral(
    "<h3>Tavrin</h3>"
    "<p>Editor de Markdown de escritorio: abre una carpeta, edita sus documentos con vista "
    "previa en vivo, esquema, buscar y reemplazar, autoguardado y recuperación, y exporta un "
    "documento o la carpeta entera a PDF o HTML.</p>");

// The area shows tabs for every mode but "subwindows", while the toggle
// starts checked only for "tabbed" or no mode at all.
bool is_tabbed(const QString& mode) {
    // Case does not matter: "Tabbed" and an empty mode give true, while "subwindows" or an unknown
    // word gives false and leaves the toggle unchecked.
    return mode.isEmpty() || mode.toLower() == QLatin1String("tabbed");
}

} // namespace

// The initialisers run in the order the header declares the fields, so settings_ and prefs_ must
// stay declared before recent_, whose starting list is read from prefs_. The two callbacks of
// recent_ capture the window and look up settings_ and documents_ only when called; documents_ is
// still null at this point, so no recent file can be opened before the body has created it.
MainWindow::MainWindow(std::unique_ptr<SettingsService> settings, AppPreferences initial_prefs,
                       QWidget* parent)
    : QMainWindow(parent)
    , settings_(std::move(settings))
    , prefs_(std::move(initial_prefs))
    , recent_(
          prefs_.recent_files(),
          [this](const QStringList& files) { settings_->save_recent_files(files); },
          [this](const QString& path) { open_file(path); }) {
    setWindowTitle(QStringLiteral("Tavrin"));
    resize(1200, 800);

    mdi_ = new QMdiArea(this);
    DocumentArea::Hooks hooks;
    // Asks for the folder on each call, so a change of workspace needs no new hook. The answer
    // comes from workspace_, which stays null until create_dock(), so this must not be called
    // earlier.
    hooks.workspace_root = [this] {
        return workspace_root();
    };
    // The key of a filed document goes to the head of the recent list, which is how files opened
    // by other routes than the recent menu get there.
    hooks.filed_by_user = [this](const QString& key) {
        push_recent_file(key);
    };
    // The hooks are moved from here, so both must be set before this line.
    documents_ = new DocumentArea(*this, *mdi_, *settings_, std::move(hooks));
    documents_->apply_background(prefs_.theme());
    // The front editor is looked up at each call rather than remembered. The result is null when
    // no sub-window is active or when the active one holds something other than an editor.
    layout_ = new WindowLayout(*this, *settings_, [this]() -> const EditorSubWindow* {
        const QMdiSubWindow* front = mdi_->activeSubWindow();
        return front != nullptr ? qobject_cast<EditorSubWindow*>(front->widget()) : nullptr;
    });
    // Needs documents_, which carries out the mode. The mode comes from the stored preferences, so
    // unlike toggle_mdi_tabs() nothing is saved here.
    apply_mdi_mode(prefs_.mdi_mode());
    setCentralWidget(mdi_);
    // show_in_tree() uses workspace_ as soon as an editor sub-window is activated, so no document
    // may be opened before create_dock() has run.
    connect(mdi_, &QMdiArea::subWindowActivated, this, &MainWindow::show_in_tree);
    area_hint_ = new DocumentAreaHint(mdi_);
    area_hint_->set_hint(
        QStringLiteral("Abre un directorio para empezar: Archivo → Abrir directorio…"));

    // Must come before the menu and the toolbar, which add the action pointers that this call
    // fills in.
    create_actions();
    // Made before create_menu(), which asks it for its toggle action. Its messages stay in the
    // status bar for 5000 ms, that is five seconds.
    statistics_ = new WritingStatistics(
        *this, *mdi_, [this](const QString& message) { statusBar()->showMessage(message, 5000); });
    create_menu();
    create_toolbar();
    create_dock();
    create_workspace_watcher();

    // A folder deleted or unmounted since the last run is passed over silently, and the window
    // starts without a workspace. The test is needed here because open_directory_path() makes
    // none. It also has to follow create_dock() and create_workspace_watcher(), as opening a
    // folder uses both the tree and its watcher.
    if (const auto& last = prefs_.last_directory(); last && QFileInfo(*last).isDir()) {
        open_directory_path(*last);
    }
    // Once the window is up, so that a recovery question has it behind.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Waiting for the event loop leaves the caller time to run restore_window_layout()
            // after the constructor, so that layout_->restored() already has its answer when it is
            // read. The window is the context object of the queued call, so the call is dropped if
            // the window is destroyed first.
            restore_open_files();
            documents_->offer_vanished_copies();
        },
        Qt::QueuedConnection);
}

// The order of destruction is this body, then the fields, among them settings_ and recent_, and
// last the child widgets in the base class. Anything that still needs the fields has to be done or
// cut off here.
MainWindow::~MainWindow() {
    // The document area outlives this part of the window: closing it as the
    // widget goes activates its sub-windows one last time, and the tree must
    // not be asked to follow them then.
    disconnect(mdi_, nullptr, this, nullptr);
    // The statistics listen to the same area and are cut off for the same late activations.
    disconnect(mdi_, nullptr, statistics_, nullptr);
    // closeEvent() does this too, but a window destroyed without being closed never passes through
    // there.
    writing_modes_->leave_full_screen();
}

// Creates the shared actions from a table: the field to fill, the object name, the text, the
// shortcut, the handler and, for on/off actions, the starting state. A new action needs a field in
// the header and a row here, and appears in a menu only when create_menu() adds it.
void MainWindow::create_actions() {
    // Adapts a method without parameters to the handler type, which takes the checked flag, by
    // dropping the flag.
    const auto call = [this](void (MainWindow::*slot)()) {
        // The method pointer is captured by value because the handler is used long after this
        // function and its locals are gone.
        return [this, slot](bool) {
            (this->*slot)();
        };
    };
    // The counterpart for on/off actions: the flag is passed on, so the method learns the new
    // state.
    const auto toggle = [this](void (MainWindow::*slot)(bool)) {
        return [this, slot](bool on) {
            (this->*slot)(on);
        };
    };
    // One action a row.
    // clang-format off
    const ActionRow<MainWindow> rows[] = {
        {&MainWindow::action_open_dir_, "action_open_dir", QStringLiteral("Abrir directorio…"),
         QKeySequence(QStringLiteral("Ctrl+O")), call(&MainWindow::open_directory)},
        {&MainWindow::action_reopen_last_dir_, "action_reopen_last_dir",
         QStringLiteral("Reabrir última carpeta"), {}, call(&MainWindow::reopen_last_directory)},
        {&MainWindow::action_search_in_files_, "action_search_in_files",
         QStringLiteral("Buscar en directorio…"), QKeySequence(QStringLiteral("Ctrl+Shift+F")),
         call(&MainWindow::search_in_directory)},
        {&MainWindow::action_export_dir_pdf_, "action_export_dir_pdf",
         QStringLiteral("Exportar directorio a PDF…"), {},
         call(&MainWindow::export_directory_to_pdf)},
        {&MainWindow::action_export_dir_html_, "action_export_dir_html",
         QStringLiteral("Exportar directorio a HTML…"), {},
         call(&MainWindow::export_directory_to_html)},
        {&MainWindow::action_save_all_, "action_save_all", QStringLiteral("Guardar todo"),
         QKeySequence(QStringLiteral("Ctrl+Alt+S")), call(&MainWindow::save_all)},
        {&MainWindow::action_close_all_, "action_close_all", QStringLiteral("Cerrar todo"), {},
         [this](bool) { mdi_->closeAllSubWindows(); }},
        {&MainWindow::action_exit_, "action_exit", QStringLiteral("Salir"), QKeySequence::Quit,
         [this](bool) { close(); }},
        {&MainWindow::action_theme_dark_, "action_theme_dark", QStringLiteral("Tema oscuro"), {},
         toggle(&MainWindow::toggle_theme), is_dark_theme(prefs_.theme())},
        {&MainWindow::action_font_, "action_font", QStringLiteral("Fuente…"), {},
         call(&MainWindow::choose_font)},
        {&MainWindow::action_pdf_margins_, "action_pdf_margins", QStringLiteral("Márgenes PDF…"),
         {}, call(&MainWindow::show_pdf_margins)},
        {&MainWindow::action_preferences_, "action_preferences", QStringLiteral("Preferencias…"),
         QKeySequence(QStringLiteral("Ctrl+,")), call(&MainWindow::show_preferences)},
        {&MainWindow::action_mdi_tabs_, "action_mdi_tabs", QStringLiteral("Modo pestañas"), {},
         toggle(&MainWindow::toggle_mdi_tabs), is_tabbed(prefs_.mdi_mode())},
        {&MainWindow::action_new_document_, "action_new_document",
         QStringLiteral("Nuevo documento…"), QKeySequence(QStringLiteral("Ctrl+N")),
         call(&MainWindow::new_document)},
        {&MainWindow::action_open_file_, "action_open_file", QStringLiteral("Abrir archivo…"),
         QKeySequence(QStringLiteral("Ctrl+Shift+O")), call(&MainWindow::ask_and_open_file)},
        {&MainWindow::action_zoom_in_, "action_zoom_in", QStringLiteral("Aumentar texto"),
         QKeySequence(QKeySequence::ZoomIn), [](bool) { EditorZoom::change(1); }},
        {&MainWindow::action_zoom_out_, "action_zoom_out", QStringLiteral("Reducir texto"),
         QKeySequence(QKeySequence::ZoomOut), [](bool) { EditorZoom::change(-1); }},
        {&MainWindow::action_zoom_reset_, "action_zoom_reset",
         QStringLiteral("Tamaño normal del texto"), QKeySequence(QStringLiteral("Ctrl+0")),
         [](bool) { EditorZoom::reset(); }},
    };
    // clang-format on
    for (const auto& row : rows) {
        // Each row names its field by a pointer to member, so this one line fills a different
        // field on every pass. Until then the fields are null.
        this->*row.field = make_action(this, row);
    }
    // Where "+" needs Shift, the key that bears it is taken too.
    action_zoom_in_->setShortcuts(
        {QKeySequence(QKeySequence::ZoomIn), QKeySequence(QStringLiteral("Ctrl+="))});
}

// Requires the actions, statistics_ and documents_ to exist. It also creates writing_modes_, which
// closeEvent() and the destructor use without a null check, so it cannot be left out or made
// conditional.
void MainWindow::create_menu() {
    QMenu* file_menu = menuBar()->addMenu(QStringLiteral("Archivo"));
    file_menu->addAction(action_new_document_);
    file_menu->addAction(action_open_file_);
    file_menu->addAction(action_open_dir_);
    file_menu->addAction(action_reopen_last_dir_);
    file_menu->addAction(action_search_in_files_);
    // The recent list was built in the constructor's initialisers without a menu; this submenu is
    // the one it is given.
    recent_.attach(file_menu->addMenu(QStringLiteral("Recientes")));
    file_menu->addAction(action_export_dir_pdf_);
    file_menu->addAction(action_export_dir_html_);
    file_menu->addAction(action_save_all_);
    file_menu->addSeparator();
    file_menu->addAction(action_close_all_);
    file_menu->addSeparator();
    file_menu->addAction(action_exit_);

    QMenu* view_menu = menuBar()->addMenu(QStringLiteral("Ver"));
    view_menu->addAction(action_theme_dark_);
    view_menu->addAction(action_font_);
    view_menu->addAction(action_pdf_margins_);
    view_menu->addAction(action_preferences_);
    view_menu->addAction(action_mdi_tabs_);
    view_menu->addSeparator();
    view_menu->addAction(action_zoom_in_);
    view_menu->addAction(action_zoom_out_);
    view_menu->addAction(action_zoom_reset_);
    view_menu->addAction(statistics_->toggle_action());
    // The callback goes through the open editors and has each apply the writing modes, so a change
    // reaches all of them and not just the one in front.
    writing_modes_ = new WritingModesMenu(*this, *mdi_, *view_menu, [this] {
        documents_->editors().for_each_live(
            [](const QString&, EditorSubWindow& editor) { editor.apply_writing_modes(); });
    });

    // The editor is resolved when asked for, so a format command acts on whichever document is in
    // front at that moment. With no active editor the format menu receives null.
    add_format_menu(*menuBar(), [this]() -> QTextEdit* {
        QMdiSubWindow* front = mdi_->activeSubWindow();
        auto* editor = front != nullptr ? qobject_cast<EditorSubWindow*>(front->widget()) : nullptr;
        return editor != nullptr ? editor->editor() : nullptr;
    });

    QMenu* window_menu = menuBar()->addMenu(QStringLiteral("Ventana"));
    // Connected straight to the area's own slots, so these two entries need neither a field nor a
    // row in create_actions().
    window_menu->addAction(QStringLiteral("Mosaico"), mdi_, &QMdiArea::tileSubWindows);
    window_menu->addAction(QStringLiteral("Cascada"), mdi_, &QMdiArea::cascadeSubWindows);

    QMenu* help_menu = menuBar()->addMenu(QStringLiteral("Ayuda"));
    help_menu->addAction(QStringLiteral("Acerca de"), this, &MainWindow::show_about);
    help_menu->addAction(QStringLiteral("Diagnóstico…"), this, &MainWindow::show_diagnostics);
}

void MainWindow::create_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("Principal"), this);
    // QMainWindow recognises toolbars by object name when it saves and restores its state, so
    // changing this name would detach the toolbar from a state saved earlier.
    toolbar->setObjectName(QStringLiteral("toolbar_main"));
    toolbar->setMovable(false);
    // These are the same action objects the menu holds, so text, shortcut and enabled state cannot
    // differ between the two.
    toolbar->addAction(action_open_dir_);
    toolbar->addAction(action_export_dir_pdf_);
    toolbar->addAction(action_export_dir_html_);
    toolbar->addAction(action_save_all_);
    addToolBar(Qt::TopToolBarArea, toolbar);
}

// Changes only what is on screen. Recording and saving the mode is left to toggle_mdi_tabs(), so
// start-up can use this without writing settings.
void MainWindow::apply_mdi_mode(const QString& mode) {
    documents_->apply_mode(mode);
}

void MainWindow::restore_window_layout() {
    layout_->restore();
}

void MainWindow::set_prefs(const AppPreferences& prefs) {
    // recent_ holds the current list, while the copy in prefs_ ages with each push. If prefs_ was
    // loaded with A and B is then opened, recent_ has B and A but prefs_ still has only A; a later
    // with_theme() on prefs_ would carry that old list along, and it is replaced here.
    prefs_ = prefs.with_recent_files(recent_.files());
}

std::optional<QString> MainWindow::workspace_root() const {
    return fs_model()->root_path();
}

// --- Documents ---------------------------------------------------------------

void MainWindow::follow_link(const QUrl& url, const QString& from_document) {
    documents_->follow_link(url, from_document);
}

void MainWindow::restore_open_files() {
    // Whether the layout was restored decides if the split view and the front document come back
    // as well.
    documents_->restore_open_files(layout_->restored());
}

void MainWindow::open_file(const QString& path) {
    documents_->open(path);
}

void MainWindow::new_document() {
    const std::optional<QString> root = workspace_root();
    // The view's index belongs to the tree's own model and must be translated before fs_model()
    // can use it.
    const QModelIndex current = source_index(tree()->currentIndex());
    const std::optional<QString> selected =
        current.isValid() ? fs_model()->path_for_index(current) : std::nullopt;
    // A selected row counts only while a workspace is open. Without one, target_folder() is given
    // neither root nor selection.
    const std::optional<QString> folder = target_folder(root, root ? selected : std::nullopt);
    // The qualified name is required: inside the class, plain new_document would find this method
    // and hide the free function. Without a resulting file, nothing is opened.
    if (const std::optional<QString> file =
            tavrin::new_document(this, folder, prefs_.last_directory().value_or(QString()))) {
        open_file(*file);
    }
}

void MainWindow::ask_and_open_file() {
    // The dialog starts in the workspace, else in the last folder used, else at an empty path.
    // With no workspace open and /notes as the last folder, it starts in /notes.
    const QString start = workspace_root().value_or(prefs_.last_directory().value_or(QString()));
    if (const std::optional<QString> path = ask_document_to_open(this, start)) {
        open_file(*path);
    }
}

void MainWindow::save_all() {
    const DocumentArea::SaveCount count = documents_->save_all();
    // One failure is enough to replace the passing status message with a warning that must be
    // noticed. With 8 saved and 2 failed, it reads "Guardados: 8" and, on the next line, "Fallos:
    // 2".
    if (count.failed > 0) {
        show_warning(
            this, QStringLiteral("Guardados: %1\nFallos: %2").arg(count.saved).arg(count.failed));
    } else {
        statusBar()->showMessage(QStringLiteral("Guardados: %1").arg(count.saved), 3000);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // What is stored is the window as the user laid it out.
    writing_modes_->leave_full_screen();
    // The document list and the layout are stored before the question below, so they are written
    // even when the user then decides to stay.
    documents_->store_open_files();
    layout_->store();
    // A refusal must ignore the event, otherwise Qt would go on to close the window. Full screen
    // has already been left by then and is not entered again.
    if (!documents_->ready_to_quit()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// --- Workspace ---------------------------------------------------------------

void MainWindow::create_dock() {
    // The callbacks are matched by position: double click, context menu, open, rename, delete. The
    // auto-refresh setting is passed as a function, so each call reads the value stored at that
    // time.
    workspace_ =
        new WorkspaceTree(*this, [this] { return settings_->load_tree_auto_refresh_enabled(); },
                          {
                              [this](const QModelIndex& index) { on_tree_double_click(index); },
                              [this](const QPoint& pos) { on_tree_context_menu(pos); },
                              [this](const QString& path) { open_file(path); },
                              [this](const QModelIndex& index) { tree_rename(index); },
                              [this](const std::optional<QString>& path) { tree_delete(path); },
                          });
}

// Translates from the tree's model to the file system model, and tree_index() goes the other way
// from a path. The two kinds of index are not interchangeable, and tree_rename() and
// on_tree_double_click() expect the file system kind.
QModelIndex MainWindow::source_index(const QModelIndex& tree_index) const {
    return workspace_->source_index(tree_index);
}

QModelIndex MainWindow::tree_index(const QString& path) const {
    return workspace_->tree_index(path);
}

void MainWindow::tree_activate_current() {
    workspace_->activate_current();
}

// Qt reports a null sub-window when none is active any more. That case, and a sub-window without
// an editor, leaves the tree's current item alone.
void MainWindow::show_in_tree(QMdiSubWindow* sub) {
    if (const auto* editor = sub ? qobject_cast<EditorSubWindow*>(sub->widget()) : nullptr) {
        workspace_->show_file(editor->file_path());
    }
}

void MainWindow::create_workspace_watcher() {
    workspace_->create_watcher(*this);
}

void MainWindow::open_directory() {
    if (const std::optional<QString> root = ask_workspace_folder(this)) {
        open_directory_path(*root);
    }
}

// Every way of opening a workspace ends here: the dialog, the last folder, the tree's context menu
// and start-up.
void MainWindow::open_directory_path(const QString& path) {
    // Resolved once at the start, so the tree, the watcher, the status bar and the stored setting
    // all use the same spelling of the folder.
    const QString root = canonical_path(path);
    workspace_->show_folder(root);
    area_hint_->set_hint(
        QStringLiteral("Abre un documento con doble clic en el panel «Documentos»."));
    attach_workspace_watcher(root);
    statusBar()->showMessage(QStringLiteral("Directorio: %1").arg(root));
    // Both steps are needed: prefs_ serves reopen_last_directory() and the file dialogs during
    // this run, and settings_ keeps the folder for the next one.
    set_prefs(prefs_.with_last_directory(root));
    settings_->save_last_directory(root);
}

void MainWindow::reopen_last_directory() {
    if (const std::optional<QString> last =
            last_workspace_or_notice(this, prefs_.last_directory())) {
        open_directory_path(*last);
    }
}

void MainWindow::on_tree_double_click(const QModelIndex& index) {
    const std::optional<QString> path = fs_model()->path_for_index(index);
    // Folders and rows without a path are left to the tree; only files are opened from here.
    if (!path || QFileInfo(*path).isDir()) {
        return;
    }
    open_file(*path);
}

std::unique_ptr<QMenu> MainWindow::build_tree_context_menu(const QPoint& pos) {
    // The point is in viewport coordinates, as indexAt() expects, and empty space below the rows
    // gives an invalid index. The callbacks are matched by position: new file, new folder, rename,
    // delete, open location and, last, make a folder the workspace.
    return make_tree_context_menu(
        this, *fs_model(), source_index(tree()->indexAt(pos)), workspace_root(),
        {
            [this](const std::optional<QString>& path) { tree_new_markdown(path); },
            [this](const std::optional<QString>& path) { tree_new_folder(path); },
            [this](const QModelIndex& index) { tree_rename(index); },
            [this](const std::optional<QString>& path) { tree_delete(path); },
            [this](const std::optional<QString>& path) { tree_open_location(path); },
            [this](const QString& root) { open_directory_path(root); },
        });
}

void MainWindow::on_tree_context_menu(const QPoint& pos) {
    if (const std::unique_ptr<QMenu> menu = build_tree_context_menu(pos)) {
        // exec() returns only when the menu has closed, so the menu lives through the chosen
        // command and is freed afterwards. The point is mapped from the viewport and not from the
        // tree, whose origin can differ.
        menu->exec(tree()->viewport()->mapToGlobal(pos));
    }
}

std::optional<QString> MainWindow::tree_target_dir(const std::optional<QString>& path) const {
    return target_folder(workspace_root(), path);
}

void MainWindow::tree_new_markdown(const std::optional<QString>& path) {
    if (const std::optional<QString> folder = tree_target_dir(path)) {
        if (const std::optional<QString> file = new_markdown_file(this, *folder)) {
            open_file(*file);
        }
    }
}

void MainWindow::tree_new_folder(const std::optional<QString>& path) {
    if (const std::optional<QString> folder = tree_target_dir(path)) {
        new_folder(this, *folder);
    }
}

void MainWindow::tree_rename(const QModelIndex& index) {
    const std::optional<QString> path = fs_model()->path_for_index(index);
    // The open editors are passed along because the renamed entry may be among them. After a
    // successful rename the stored list is written again, so that the next start looks for the
    // documents under their present paths.
    if (path && !path->isEmpty() && rename_entry(this, *path, documents_->editors())) {
        documents_->store_open_files();
    }
}

void MainWindow::tree_delete(const std::optional<QString>& path) {
    const std::optional<QString> root = workspace_root();
    // Nothing is deleted without an open workspace, whose root is handed over with the path. The
    // stored list is rewritten only after a deletion that succeeded.
    if (path && root && delete_entry(this, *path, *root, documents_->editors())) {
        documents_->store_open_files();
    }
}

void MainWindow::tree_open_location(const std::optional<QString>& path) {
    if (path) {
        open_location(*path);
    }
}

void MainWindow::attach_workspace_watcher(const std::optional<QString>& root) {
    workspace_->attach_watcher(root);
}

void MainWindow::on_workspace_changed() {
    workspace_->folder_changed();
}

void MainWindow::refresh_workspace_tree() {
    workspace_->refresh();
}

void MainWindow::search_in_directory() {
    if (const std::optional<QString> root = workspace_or_notice(this, workspace_root())) {
        // The open documents go with the search, and a chosen match comes back through the
        // callback with its position and length.
        search_in_folder(this, *root, documents_->open_documents(),
                         [this](const QString& file_path, int line, int col, int length) {
                             open_match_from_search(file_path, line, col, length);
                         });
    }
}

void MainWindow::open_match_from_search(const QString& file_path, int line, int col, int length) {
    documents_->open_at(file_path, line, col, length);
}

void MainWindow::export_directory_to_pdf() {
    export_directory(QStringLiteral("Exportar directorio a PDF"));
}

void MainWindow::export_directory_to_html() {
    export_directory(QStringLiteral("Exportar directorio a HTML"));
}

void MainWindow::export_directory(const QString& title) {
    if (const std::optional<QString> root = workspace_or_notice(this, workspace_root())) {
        // The unsaved texts are handed over too, since the files on disk do not contain them yet.
        export_folder(this, *root, title, documents_->unsaved_texts());
    }
}

void MainWindow::toggle_theme(bool enabled) {
    const QString theme = enabled ? QStringLiteral("dark") : QStringLiteral("light");
    // instance() returns the base type, hence the cast. The result is dereferenced at once, so a
    // QApplication must be running.
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()), theme);
    documents_->apply_background(theme);
    set_prefs(prefs_.with_theme(theme));
    settings_->save_theme(theme);
    // Unlike apply_background(), this call is not told the theme. It runs last, when the
    // application, prefs_ and settings_ all have the new one.
    documents_->apply_look();
}

void MainWindow::choose_font() {
    const std::optional<QFont> chosen =
        dialogs().font(this, {font(), QStringLiteral("Selecciona la fuente")});
    if (!chosen) {
        return;
    }
    QApplication::setFont(*chosen);
    // A font set on a widget takes precedence over the application's. After the first choice the
    // window has its own, so later choices must set it again; it is also the font the dialog
    // starts from.
    setFont(*chosen);
    // Has to follow QApplication::setFont(), because it takes up the application font.
    EditorZoom::follow_application_font();
    set_prefs(prefs_.with_font(*chosen));
    settings_->save_font(*chosen);
}

void MainWindow::toggle_mdi_tabs(bool enabled) {
    // The stored words match is_tabbed(): "tabbed" brings the toggle back checked at the next
    // start, "subwindows" unchecked.
    const QString mode = enabled ? QStringLiteral("tabbed") : QStringLiteral("subwindows");
    apply_mdi_mode(mode);
    set_prefs(prefs_.with_mdi_mode(mode));
    settings_->save_mdi_mode(mode);
}

void MainWindow::push_recent_file(const QString& path) {
    recent_.push(path);
}

void MainWindow::refresh_recent_menu() {
    recent_.refresh();
}

void MainWindow::clear_recent_files() {
    recent_.clear();
}

void MainWindow::show_preferences() {
    PreferencesDialog dialog(this);
    if (dialogs().exec(dialog) != QDialog::Accepted) {
        return;
    }
    documents_->apply_preferences();
    // The folder has not changed; attaching again lets the watcher take up an altered auto-refresh
    // setting. Without a workspace the root is absent.
    attach_workspace_watcher(workspace_root());
}

void MainWindow::show_pdf_margins() {
    PdfMarginsDialog dialog(this);
    dialogs().exec(dialog);
}

void MainWindow::show_diagnostics() {
    DiagnosticsDialog dialog(this);
    dialogs().exec(dialog);
}

void MainWindow::show_about() {
    dialogs().message(this, {MessageKind::about, QStringLiteral("Acerca de Tavrin"), about_text,
                             QMessageBox::Ok, QMessageBox::Ok});
}

} // namespace tavrin
