#include "ui/main_window.h"

#include "services/autosave.h"
#include "services/failure_reason.h"
#include "services/file_paths.h"
#include "services/link_routing.h"
#include "services/memory.h"
#include "services/text_file.h"
#include "services/theme.h"
#include "services/window_placement.h"
#include "services/workspace_files.h"
#include "ui/diagnostics_dialog.h"
#include "ui/dialogs.h"
#include "ui/document/autosave_keeper.h"
#include "ui/document_area_hint.h"
#include "ui/editor_subwindow.h"
#include "ui/export_dialog.h"
#include "ui/file_model.h"
#include "ui/pdf_margins_dialog.h"
#include "ui/preferences_dialog.h"
#include "ui/search_in_files_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <cerrno>

namespace tavrin {

namespace {

const QString no_workspace_message = QStringLiteral("Primero abre un directorio.");

const QString about_text = QStringLiteral(
    "<h3>Tavrin</h3>"
    "<p>Editor de Markdown de escritorio: abre una carpeta, edita sus documentos con vista "
    "previa en vivo, esquema, buscar y reemplazar, autoguardado y recuperación, y exporta un "
    "documento o la carpeta entera a PDF o HTML.</p>");

bool is_dark(const QString& theme) {
    return theme.toLower() == QLatin1String("dark");
}

// The area shows tabs for every mode but "subwindows"...
bool shows_tabs(const QString& mode) {
    return mode.toLower() != QLatin1String("subwindows");
}

// ...while the toggle starts checked only for "tabbed" or no mode at all.
bool is_tabbed(const QString& mode) {
    return mode.isEmpty() || mode.toLower() == QLatin1String("tabbed");
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<SettingsService> settings, AppPreferences initial_prefs,
                       QWidget* parent)
    : QMainWindow(parent)
    , settings_(std::move(settings))
    , prefs_(std::move(initial_prefs)) {
    setWindowTitle(QStringLiteral("Tavrin"));
    resize(1200, 800);

    mdi_ = new QMdiArea(this);
    light_area_background_ = mdi_->background();
    apply_area_background(prefs_.theme());
    apply_mdi_mode(prefs_.mdi_mode());
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, &MainWindow::show_in_tree);
    area_hint_ = new DocumentAreaHint(mdi_);
    area_hint_->set_hint(
        QStringLiteral("Abre un directorio para empezar: Archivo → Abrir directorio…"));

    recent_files_ = prefs_.recent_files();

    create_actions();
    create_menu();
    create_toolbar();
    create_dock();
    create_workspace_watcher();

    if (const auto& last = prefs_.last_directory(); last && QFileInfo(*last).isDir()) {
        open_directory_path(*last);
    }
    // Once the window is up, so that a recovery question has it behind.
    QMetaObject::invokeMethod(
        this,
        [this] {
            restore_open_files();
            offer_vanished_copies();
        },
        Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    // The document area outlives this part of the window: closing it as the
    // widget goes activates its sub-windows one last time, and the tree must
    // not be asked to follow them then.
    disconnect(mdi_, nullptr, this, nullptr);
}

QAction* MainWindow::make_action(const char* name, const QString& label,
                                 const QKeySequence& shortcut) {
    auto* action = new QAction(label, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    return action;
}

void MainWindow::create_actions() {
    action_open_dir_ = make_action("action_open_dir", QStringLiteral("Abrir directorio…"),
                                   QKeySequence(QStringLiteral("Ctrl+O")));
    connect(action_open_dir_, &QAction::triggered, this, &MainWindow::open_directory);

    action_reopen_last_dir_ =
        make_action("action_reopen_last_dir", QStringLiteral("Reabrir última carpeta"));
    connect(action_reopen_last_dir_, &QAction::triggered, this,
            &MainWindow::reopen_last_directory);

    action_search_in_files_ =
        make_action("action_search_in_files", QStringLiteral("Buscar en directorio…"),
                    QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    connect(action_search_in_files_, &QAction::triggered, this, &MainWindow::search_in_directory);

    action_export_dir_pdf_ =
        make_action("action_export_dir_pdf", QStringLiteral("Exportar directorio a PDF…"));
    connect(action_export_dir_pdf_, &QAction::triggered, this,
            &MainWindow::export_directory_to_pdf);

    action_export_dir_html_ =
        make_action("action_export_dir_html", QStringLiteral("Exportar directorio a HTML…"));
    connect(action_export_dir_html_, &QAction::triggered, this,
            &MainWindow::export_directory_to_html);

    action_save_all_ = make_action("action_save_all", QStringLiteral("Guardar todo"),
                                   QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    connect(action_save_all_, &QAction::triggered, this, &MainWindow::save_all);

    action_close_all_ = make_action("action_close_all", QStringLiteral("Cerrar todo"));
    connect(action_close_all_, &QAction::triggered, mdi_, &QMdiArea::closeAllSubWindows);

    action_exit_ = make_action("action_exit", QStringLiteral("Salir"), QKeySequence::Quit);
    connect(action_exit_, &QAction::triggered, this, &QWidget::close);

    // The checkable actions get their state before their handlers are
    // connected, so setting it up calls no handler.
    action_theme_dark_ = make_action("action_theme_dark", QStringLiteral("Tema oscuro"));
    action_theme_dark_->setCheckable(true);
    action_theme_dark_->setChecked(is_dark(prefs_.theme()));
    connect(action_theme_dark_, &QAction::toggled, this, &MainWindow::toggle_theme);

    action_font_ = make_action("action_font", QStringLiteral("Fuente…"));
    connect(action_font_, &QAction::triggered, this, &MainWindow::choose_font);

    action_pdf_margins_ = make_action("action_pdf_margins", QStringLiteral("Márgenes PDF…"));
    connect(action_pdf_margins_, &QAction::triggered, this, &MainWindow::show_pdf_margins);

    action_preferences_ = make_action("action_preferences", QStringLiteral("Preferencias…"),
                                      QKeySequence(QStringLiteral("Ctrl+,")));
    connect(action_preferences_, &QAction::triggered, this, &MainWindow::show_preferences);

    action_mdi_tabs_ = make_action("action_mdi_tabs", QStringLiteral("Modo pestañas"));
    action_mdi_tabs_->setCheckable(true);
    action_mdi_tabs_->setChecked(is_tabbed(prefs_.mdi_mode()));
    connect(action_mdi_tabs_, &QAction::toggled, this, &MainWindow::toggle_mdi_tabs);
}

void MainWindow::create_menu() {
    QMenu* file_menu = menuBar()->addMenu(QStringLiteral("Archivo"));
    file_menu->addAction(action_open_dir_);
    file_menu->addAction(action_reopen_last_dir_);
    file_menu->addAction(action_search_in_files_);
    recent_menu_ = file_menu->addMenu(QStringLiteral("Recientes"));
    refresh_recent_menu();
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

    QMenu* window_menu = menuBar()->addMenu(QStringLiteral("Ventana"));
    window_menu->addAction(QStringLiteral("Mosaico"), mdi_, &QMdiArea::tileSubWindows);
    window_menu->addAction(QStringLiteral("Cascada"), mdi_, &QMdiArea::cascadeSubWindows);

    QMenu* help_menu = menuBar()->addMenu(QStringLiteral("Ayuda"));
    help_menu->addAction(QStringLiteral("Acerca de"), this, &MainWindow::show_about);
    help_menu->addAction(QStringLiteral("Diagnóstico…"), this, &MainWindow::show_diagnostics);
}

void MainWindow::create_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("Principal"), this);
    toolbar->setObjectName(QStringLiteral("toolbar_main"));
    toolbar->setMovable(false);
    toolbar->addAction(action_open_dir_);
    toolbar->addAction(action_export_dir_pdf_);
    toolbar->addAction(action_export_dir_html_);
    toolbar->addAction(action_save_all_);
    addToolBar(Qt::TopToolBarArea, toolbar);
}

void MainWindow::apply_mdi_mode(const QString& mode) {
    const bool tabbed = shows_tabs(mode);
    mdi_->setViewMode(tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    mdi_->setTabsClosable(tabbed);
    mdi_->setTabsMovable(tabbed);
    mdi_->setDocumentMode(tabbed);
}

void MainWindow::apply_area_background(const QString& theme) {
    const std::optional<QColor> ground = document_area_background(theme);
    mdi_->setBackground(ground ? QBrush(*ground) : light_area_background_);
}

void MainWindow::restore_window_layout() {
    restore_layout_ = true;
    const QByteArray stored = settings_->load_window_geometry();
    if (stored.isEmpty() || !restoreGeometry(stored)) {
        return;
    }
    restoreState(settings_->load_window_state());
    if (isMaximized() || isFullScreen()) {
        return;
    }
    // A place stored on a larger screen, or on one that is gone, comes back
    // on a screen there is now, whole. Qt fits the window itself, but not
    // its frame, which is only known once the window is shown.
    keep_frame_on_screen();
    check_frame_at_show_ = true;
}

void MainWindow::keep_frame_on_screen() {
    if (isMaximized() || isFullScreen()) {
        return;
    }
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect frame = frameGeometry();
    const QRect kept = keep_on_screen(frame, screen->availableGeometry());
    if (kept != frame) {
        resize(size() - (frame.size() - kept.size()));
        move(kept.topLeft());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (check_frame_at_show_) {
        QTimer::singleShot(0, this, &MainWindow::keep_frame_on_screen);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A window manager puts its frame around the window after showing it;
    // by the first activation the frame is known.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        std::exchange(check_frame_at_show_, false)) {
        keep_frame_on_screen();
    }
}

void MainWindow::store_window_layout() {
    settings_->save_window_layout(saveGeometry(), saveState());
    QMdiSubWindow* front = mdi_->activeSubWindow();
    const auto* editor =
        front != nullptr ? qobject_cast<EditorSubWindow*>(front->widget()) : nullptr;
    settings_->save_active_file(editor != nullptr ? canonical_path(editor->file_path())
                                                  : QString());
    if (editor != nullptr) {
        settings_->save_split_view(editor->split_mode(), editor->split_ratio());
    }
}

void MainWindow::set_prefs(const AppPreferences& prefs) {
    prefs_ = prefs.with_recent_files(recent_files_);
}

std::optional<QString> MainWindow::workspace_root() const {
    return fs_model_->root_path();
}

// --- Documents ---------------------------------------------------------------

void MainWindow::follow_link(const QUrl& url, const QString& from_document) {
    const LinkRoute route =
        route_link(url, workspace_root().value_or(QFileInfo(from_document).absolutePath()));
    switch (route.kind) {
    case LinkRoute::Kind::document:
        open_file(route.path);
        if (!route.fragment.isEmpty()) {
            if (EditorSubWindow* editor = editor_for(canonical_path(route.path))) {
                editor->show_heading(route.fragment);
            }
        }
        return;
    case LinkRoute::Kind::outside:
        open_url(url);
        return;
    case LinkRoute::Kind::ignore:
        return;
    }
}

EditorSubWindow* MainWindow::editor_for(const QString& path) const {
    for (const auto& [key, editor] : open_editors_) {
        if (key == path) {
            return editor;
        }
    }
    return nullptr;
}

void MainWindow::remove_editor_entry(EditorSubWindow* editor) {
    std::erase_if(open_editors_, [editor](const EditorEntry& entry) {
        return entry.second == editor || entry.second.isNull();
    });
    store_open_files();
}

void MainWindow::store_open_files() {
    if (restoring_open_files_) {
        return;
    }
    QStringList files;
    for (const auto& [key, editor] : open_editors_) {
        if (!editor.isNull()) {
            files.append(key);
        }
    }
    settings_->save_open_files(files);
}

void MainWindow::restore_open_files() {
    const QStringList files = settings_->load_open_files();
    if (files.isEmpty()) {
        return;
    }
    // Nothing the user opened: the recent list stays as it was, and the
    // stored list is not cut short should a question be left unanswered.
    restoring_open_files_ = true;
    for (const QString& file : files) {
        if (QFileInfo(file).isFile()) {
            open_file(file);
        }
    }
    restoring_open_files_ = false;
    store_open_files();
    if (!restore_layout_) {
        return;
    }
    if (settings_->load_split_view()) {
        const double share = settings_->load_split_ratio();
        for (const auto& [key, editor] : open_editors_) {
            if (editor.isNull()) {
                continue;
            }
            editor->toggle_split_view(true);
            // Once the area has given the sub-window its size: the share is
            // of the width the split view finally has.
            QTimer::singleShot(0, editor,
                               [editor = editor.data(), share] { editor->set_split_ratio(share); });
        }
    }
    if (EditorSubWindow* front = editor_for(settings_->load_active_file())) {
        mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(front->parentWidget()));
    }
}

void MainWindow::offer_vanished_copies() {
    QStringList shown;
    for (const auto& [key, editor] : open_editors_) {
        shown.append(key);
    }
    tavrin::offer_vanished_copies(this, shown, [this](const QString& path) { open_file(path); });
}

void MainWindow::open_file(const QString& path) {
    const QString key = canonical_path(path);
    if (EditorSubWindow* open = editor_for(key)) {
        mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(open->parentWidget()));
        return;
    }
    EditorSubWindow* editor = nullptr;
    try {
        editor = new EditorSubWindow(key, nullptr, {}, EditorSubWindow::RecoveryQuestion::later);
    } catch (const std::exception& error) {
        show_critical(this, QStringLiteral("No se pudo abrir el archivo:\n%1\n\n%2")
                                .arg(key, QString::fromStdString(error.what())));
        return;
    }
    QMdiSubWindow* sub = mdi_->addSubWindow(editor);
    editor->set_workspace_lookup([this] { return workspace_root(); });
    connect(editor, &EditorSubWindow::request_close, this,
            [this, editor] { remove_editor_entry(editor); });
    connect(editor, &EditorSubWindow::file_path_changed, this,
            [this, editor](const QString& file_path) { rekey_editor(editor, file_path); });
    // Queued: the link's page may belong to a sub-window that opening
    // another one reorders, and the engine is still inside its click.
    connect(editor, &EditorSubWindow::link_followed, this,
            [this, editor](const QUrl& url) { follow_link(url, editor->file_path()); },
            Qt::QueuedConnection);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // What the document held goes back to the system once all of it is gone,
    // its widgets deleted after the sub-window's own destructor.
    connect(sub, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &release_free_memory); });
    sub->show();
    open_editors_.emplace_back(key, editor);
    if (!restoring_open_files_) {
        push_recent_file(key);
    }
    store_open_files();
    // Asked with the document in front, so that the question is plainly about
    // it when several documents come back at start.
    mdi_->setActiveSubWindow(sub);
    editor->offer_recovery(workspace_root());
}

void MainWindow::save_all() {
    const std::vector<EditorEntry> snapshot = open_editors_;
    int saved = 0;
    int failed = 0;
    for (const auto& [key, editor] : snapshot) {
        if (editor.isNull()) {
            continue;
        }
        try {
            if (!editor->is_modified()) {
                continue;
            }
            editor->save();
            editor->is_modified() ? ++failed : ++saved;
        } catch (const std::exception&) {
            ++failed;
        }
    }
    if (failed > 0) {
        show_warning(this, QStringLiteral("Guardados: %1\nFallos: %2").arg(saved).arg(failed));
    } else {
        statusBar()->showMessage(QStringLiteral("Guardados: %1").arg(saved), 3000);
    }
}

void MainWindow::rekey_editor(EditorSubWindow* editor, const QString& file_path) {
    const QString key = canonical_path(file_path);
    for (auto& entry : open_editors_) {
        if (entry.second == editor) {
            entry.first = key;
        }
    }
    push_recent_file(key);
    store_open_files();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    store_open_files();
    store_window_layout();
    QStringList unsaved;
    for (const auto& [key, editor] : open_editors_) {
        if (!editor.isNull() && !editor->write_autosave_now()) {
            unsaved.append(editor->file_path());
        }
    }
    // Without its autosave copy a modified document's text would end with
    // the program.
    if (!unsaved.isEmpty() &&
        ask_question(this, QStringLiteral("No se pudo escribir la copia de autoguardado de:\n%1\n\n"
                                          "Si sales ahora se perderán sus cambios sin guardar. "
                                          "¿Salir de todos modos?")
                               .arg(unsaved.join(QLatin1Char('\n'))),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// --- Workspace ---------------------------------------------------------------

void MainWindow::create_dock() {
    dock_ = new QDockWidget(QStringLiteral("Documentos"), this);
    dock_->setObjectName(QStringLiteral("dock_documents"));
    dock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock_->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, dock_);

    tree_ = new QTreeView(dock_);
    tree_->setHeaderHidden(true);
    // Every row is one line with an icon; the view then lays out a folder of
    // 100,000 files without asking each row its height.
    tree_->setUniformRowHeights(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { on_tree_double_click(source_index(index)); });
    connect(tree_, &QTreeView::customContextMenuRequested, this,
            &MainWindow::on_tree_context_menu);
    dock_->setWidget(tree_);
    const auto tree_keys = [this](const QList<QKeySequence>& keys, auto act) {
        auto* action = new QAction(tree_);
        action->setShortcuts(keys);
        // Only while the tree has the focus: Delete and Enter belong to the
        // editor everywhere else.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, act);
        tree_->addAction(action);
    };
    tree_keys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
              [this] { tree_activate_current(); });
    tree_keys({QKeySequence(Qt::Key_F2)},
              [this] { tree_rename(source_index(tree_->currentIndex())); });
    tree_keys({QKeySequence(QKeySequence::Delete)}, [this] {
        const QModelIndex current = source_index(tree_->currentIndex());
        if (current.isValid()) {
            tree_delete(fs_model_->path_for_index(current));
        }
    });

    // The tree gets the model with the first workspace: a model without a
    // root path would list the whole file system.
    fs_model_ = new MarkdownFileSystemModel(this);
    fs_model_->setReadOnly(false);
    tree_order_ = new WorkspaceTreeOrder(fs_model_, this);
}

QModelIndex MainWindow::source_index(const QModelIndex& tree_index) const {
    return tree_order_->mapToSource(tree_index);
}

QModelIndex MainWindow::tree_index(const QString& path) const {
    return tree_order_->mapFromSource(fs_model_->index(path));
}

void MainWindow::tree_activate_current() {
    const QModelIndex current = tree_->currentIndex();
    const std::optional<QString> path = fs_model_->path_for_index(source_index(current));
    if (!path) {
        return;
    }
    if (QFileInfo(*path).isDir()) {
        tree_->setExpanded(current, !tree_->isExpanded(current));
        return;
    }
    open_file(*path);
}

void MainWindow::show_in_tree(QMdiSubWindow* sub) {
    const auto* editor = sub ? qobject_cast<EditorSubWindow*>(sub->widget()) : nullptr;
    const std::optional<QString> root = workspace_root();
    if (editor == nullptr || !root || !is_within(editor->file_path(), *root)) {
        return;
    }
    const QModelIndex index = tree_index(editor->file_path());
    if (index.isValid()) {
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
    }
}

void MainWindow::create_workspace_watcher() {
    dir_watcher_ = new QFileSystemWatcher(this);
    connect(dir_watcher_, &QFileSystemWatcher::directoryChanged, this,
            &MainWindow::on_workspace_changed);
    dir_refresh_timer_ = new QTimer(this);
    dir_refresh_timer_->setSingleShot(true);
    dir_refresh_timer_->setInterval(workspace_refresh_ms);
    connect(dir_refresh_timer_, &QTimer::timeout, this, &MainWindow::refresh_workspace_tree);
}

void MainWindow::open_directory() {
    const QString root = dialogs().file_name(
        this, {FileDialogMode::existing_directory, QStringLiteral("Selecciona un directorio"),
               QString(), QString()});
    if (!root.isEmpty()) {
        open_directory_path(root);
    }
}

void MainWindow::open_directory_path(const QString& path) {
    const QString root = canonical_path(path);
    fs_model_->set_root_path(root);
    if (tree_->model() != tree_order_) {
        tree_->setModel(tree_order_);
        // The names come first and whole; size, type and date follow them.
        tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    }
    tree_->setRootIndex(tree_index(root));
    area_hint_->set_hint(
        QStringLiteral("Abre un documento con doble clic en el panel «Documentos»."));
    attach_workspace_watcher(root);
    statusBar()->showMessage(QStringLiteral("Directorio: %1").arg(root));
    set_prefs(prefs_.with_last_directory(root));
    settings_->save_last_directory(root);
}

void MainWindow::reopen_last_directory() {
    const std::optional<QString>& last = prefs_.last_directory();
    if (!last) {
        show_information(this, QStringLiteral("No hay ninguna carpeta previa guardada."));
        return;
    }
    if (!QFileInfo(*last).isDir()) {
        show_information(this, QStringLiteral("La última carpeta ya no existe."));
        return;
    }
    open_directory_path(*last);
}

void MainWindow::on_tree_double_click(const QModelIndex& index) {
    const std::optional<QString> path = fs_model_->path_for_index(index);
    if (!path || QFileInfo(*path).isDir()) {
        return;
    }
    open_file(*path);
}

std::unique_ptr<QMenu> MainWindow::build_tree_context_menu(const QPoint& pos) {
    const QModelIndex index = source_index(tree_->indexAt(pos));
    const std::optional<QString> root = workspace_root();
    if (!root) {
        return nullptr;
    }
    const bool on_item = index.isValid();
    const std::optional<QString> target = on_item ? fs_model_->path_for_index(index) : root;
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QStringLiteral("Nuevo Markdown…"), this,
                    [this, target] { tree_new_markdown(target); });
    menu->addAction(QStringLiteral("Nueva carpeta…"), this,
                    [this, target] { tree_new_folder(target); });
    if (on_item) {
        const QPersistentModelIndex persistent(index);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Renombrar…"), this,
                        [this, persistent] { tree_rename(persistent); });
        menu->addAction(QStringLiteral("Borrar…"), this, [this, target] { tree_delete(target); });
        menu->addAction(QStringLiteral("Abrir ubicación"), this,
                        [this, target] { tree_open_location(target); });
    }
    menu->addSeparator();
    const QString folder = *root;
    menu->addAction(QStringLiteral("Refrescar"), this,
                    [this, folder] { open_directory_path(folder); });
    return menu;
}

void MainWindow::on_tree_context_menu(const QPoint& pos) {
    if (const std::unique_ptr<QMenu> menu = build_tree_context_menu(pos)) {
        menu->exec(tree_->viewport()->mapToGlobal(pos));
    }
}

std::optional<QString> MainWindow::tree_target_dir(const std::optional<QString>& path) const {
    const std::optional<QString> root = workspace_root();
    if (!root) {
        return std::nullopt;
    }
    if (!path) {
        return root;
    }
    const QFileInfo info(*path);
    return info.isDir() ? *path : info.absolutePath();
}

std::optional<QString> MainWindow::ask_name(const QString& label, const QString& initial,
                                            qsizetype selected) {
    const std::optional<QString> answer =
        dialogs().text_input(this, {QStringLiteral("Tavrin"), label, initial, selected});
    if (!answer || answer->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return answer->trimmed();
}

void MainWindow::tree_new_markdown(const std::optional<QString>& path) {
    const std::optional<QString> folder = tree_target_dir(path);
    if (!folder) {
        return;
    }
    const std::optional<QString> typed = ask_name(QStringLiteral("Nombre del archivo Markdown"));
    if (!typed) {
        return;
    }
    QString name = *typed;
    const QString lower = name.toLower();
    if (!lower.endsWith(QLatin1String(".md")) && !lower.endsWith(QLatin1String(".markdown"))) {
        name += QStringLiteral(".md");
    }
    const QString file = canonical_path(QDir(*folder).filePath(name));
    if (QFileInfo::exists(file)) {
        show_information(this, QStringLiteral("El archivo ya existe."));
        return;
    }
    try {
        write_text_file(file, QString());
    } catch (const FileError& error) {
        show_critical(this, QStringLiteral("No se pudo crear el archivo:\n\n%1")
                                .arg(QString::fromStdString(error.what())));
        return;
    }
    open_file(file);
}

void MainWindow::tree_new_folder(const std::optional<QString>& path) {
    const std::optional<QString> folder = tree_target_dir(path);
    if (!folder) {
        return;
    }
    const std::optional<QString> name = ask_name(QStringLiteral("Nombre de la carpeta"));
    if (!name) {
        return;
    }
    const QString target = canonical_path(QDir(*folder).filePath(*name));
    if (QFileInfo::exists(target)) {
        show_information(this, QStringLiteral("La carpeta ya existe."));
        return;
    }
    if (!QDir().mkpath(target)) {
        show_critical(this, QStringLiteral("No se pudo crear la carpeta:\n\n%1")
                                .arg(QStringLiteral("no se pudo crear %1")
                                         .arg(QDir::toNativeSeparators(target))));
    }
}

void MainWindow::tree_rename(const QModelIndex& index) {
    const std::optional<QString> path = fs_model_->path_for_index(index);
    if (!path || path->isEmpty()) {
        return;
    }
    const QFileInfo info(*path);
    const QString current = info.fileName();
    const bool folder = info.isDir() && !info.isSymLink();
    const std::optional<QString> typed =
        ask_name(QStringLiteral("Nuevo nombre"), current, base_name_length(current, folder));
    const std::optional<QString> name =
        typed ? renamed_entry_name(current, *typed, folder) : std::nullopt;
    if (!name) {
        return;
    }
    const QString new_path = QDir(info.absolutePath()).filePath(*name);
    if (QFileInfo::exists(new_path) || QFileInfo(new_path).isSymLink()) {
        show_information(this, QStringLiteral("Ya existe un archivo/carpeta con ese nombre."));
        return;
    }
    const QString old_key = canonical_path(*path);
    // A folder renames like a file: one rename of the entry.
    QFile entry(*path);
    errno = 0;
    if (!entry.rename(new_path)) {
        show_critical(this,
                      QStringLiteral("No se pudo renombrar:\n\n%1").arg(failure_reason(entry, errno)));
        return;
    }
    // The documents in a renamed folder follow it as a renamed file does,
    // moving to the end of the map's order.
    const QString new_key = canonical_path(new_path);
    std::vector<EditorEntry> moved;
    std::erase_if(open_editors_, [&](const EditorEntry& entry) {
        const std::optional<QString> key = path_after_move(entry.first, old_key, new_key);
        if (key) {
            moved.emplace_back(*key, entry.second);
        }
        return key.has_value();
    });
    for (const auto& [key, editor] : moved) {
        open_editors_.emplace_back(key, editor);
        if (editor) {
            editor->set_file_path(key);
        }
    }
    if (!moved.empty()) {
        store_open_files();
    }
}

void MainWindow::tree_delete(const std::optional<QString>& path) {
    const std::optional<QString> root = workspace_root();
    if (!path || !root) {
        return;
    }
    const QString key = canonical_path(*path);
    if (key == canonical_path(*root)) {
        return;
    }
    const QFileInfo info(*path);
    const bool folder = info.isDir() && !info.isSymLink();
    QString question = QStringLiteral("¿Borrar %1?").arg(info.fileName());
    if (folder) {
        question += QStringLiteral("\n\nSe borrará la carpeta y todo su contenido.");
    }
    // No is the default: Enter must not delete what cannot be brought back.
    if (ask_question(this, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes) {
        return;
    }
    try {
        remove_path(*path);
    } catch (const FileError& error) {
        show_critical(this, QStringLiteral("No se pudo borrar:\n\n%1")
                                .arg(QString::fromStdString(error.what())));
        return;
    }
    if (EditorSubWindow* editor = editor_for(key)) {
        remove_editor_entry(editor);
        if (QWidget* sub = editor->parentWidget()) {
            sub->close();
        }
        return;
    }
    if (!folder) {
        return;
    }
    // The documents of a deleted folder stay open: their text now lives only
    // in their editors.
    for (const auto& [open_key, editor] : open_editors_) {
        if (editor && is_within(open_key, key)) {
            editor->mark_gone_from_disk();
        }
    }
}

void MainWindow::tree_open_location(const std::optional<QString>& path) {
    if (!path) {
        return;
    }
    const QFileInfo info(*path);
    const QString target = info.isDir() ? *path : info.absolutePath();
    open_url(QUrl::fromLocalFile(canonical_path(target)));
}

QStringList MainWindow::watched_folders() const {
    return dir_watcher_->directories();
}

void MainWindow::attach_workspace_watcher(const std::optional<QString>& root) {
    watch_root_ = root;
    const QStringList watched = dir_watcher_->directories();
    if (!watched.isEmpty()) {
        dir_watcher_->removePaths(watched);
    }
    if (!root || !settings_->load_tree_auto_refresh_enabled()) {
        return;
    }
    dir_watcher_->addPaths(list_workspace_folders(canonical_path(*root), max_watched_folders));
}

void MainWindow::on_workspace_changed() {
    if (!watch_root_ || !settings_->load_tree_auto_refresh_enabled()) {
        return;
    }
    dir_refresh_timer_->start();
}

void MainWindow::refresh_workspace_tree() {
    if (!watch_root_) {
        return;
    }
    const QString root = canonical_path(*watch_root_);
    const QModelIndex current = source_index(tree_->currentIndex());
    const std::optional<QString> remembered =
        current.isValid() ? fs_model_->path_for_index(current) : std::nullopt;
    fs_model_->set_root_path(root);
    tree_->setRootIndex(tree_index(root));
    if (remembered && QFileInfo::exists(*remembered)) {
        const QModelIndex again = tree_index(*remembered);
        if (again.isValid()) {
            tree_->setCurrentIndex(again);
            tree_->scrollTo(again);
        }
    }
}

void MainWindow::search_in_directory() {
    const std::optional<QString> root = workspace_root();
    if (!root) {
        show_information(this, no_workspace_message);
        return;
    }
    auto* dialog = new SearchInFilesDialog(this, *root);
    dialog->set_open_documents(open_documents());
    connect(dialog, &SearchInFilesDialog::open_match_requested, this,
            &MainWindow::open_match_from_search);
    dialogs().exec(*dialog);
    // A job still running finishes into the hidden dialog; the dialog and its
    // results go once it is idle instead of piling up with every use.
    dialog->release_when_idle();
}

QHash<QString, QString> MainWindow::unsaved_texts() const {
    QHash<QString, QString> texts;
    for (const auto& [key, editor] : open_editors_) {
        if (!editor.isNull() && editor->is_modified()) {
            texts.insert(key, editor->text());
        }
    }
    return texts;
}

SearchInFilesDialog::OpenDocuments MainWindow::open_documents() {
    const QPointer<MainWindow> self(this);
    return {
        [self] {
            return self ? self->unsaved_texts() : QHash<QString, QString>();
        },
        [self](const QString& path, const QRegularExpression& pattern, const QString& replacement) {
            EditorSubWindow* editor = self ? self->editor_for(path) : nullptr;
            return editor ? editor->replace_in_text(pattern, replacement) : 0;
        },
    };
}

void MainWindow::open_match_from_search(const QString& file_path, int line, int col,
                                        int length) {
    open_file(file_path);
    if (EditorSubWindow* editor = editor_for(canonical_path(file_path))) {
        editor->select_at(line, col, length);
    }
}

void MainWindow::export_directory_to_pdf() {
    export_directory(QStringLiteral("Exportar directorio a PDF"));
}

void MainWindow::export_directory_to_html() {
    export_directory(QStringLiteral("Exportar directorio a HTML"));
}

void MainWindow::export_directory(const QString& title) {
    const std::optional<QString> root = workspace_root();
    if (!root) {
        show_information(this, no_workspace_message);
        return;
    }
    // A workspace of many thousand files takes seconds to list: the dialog
    // shows the count growing meanwhile.
    ExportDirectoryDialog dialog(this, *root, {}, title, unsaved_texts());
    dialog.list_files_in_background();
    dialogs().exec(dialog);
}

void MainWindow::toggle_theme(bool enabled) {
    const QString theme = enabled ? QStringLiteral("dark") : QStringLiteral("light");
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()), theme);
    apply_area_background(theme);
    set_prefs(prefs_.with_theme(theme));
    settings_->save_theme(theme);
    for (const auto& [key, editor] : std::vector<EditorEntry>(open_editors_)) {
        if (!editor.isNull()) {
            editor->apply_look();
        }
    }
}

void MainWindow::choose_font() {
    const std::optional<QFont> chosen =
        dialogs().font(this, {font(), QStringLiteral("Selecciona la fuente")});
    if (!chosen) {
        return;
    }
    QApplication::setFont(*chosen);
    setFont(*chosen);
    set_prefs(prefs_.with_font(*chosen));
    settings_->save_font(*chosen);
}

void MainWindow::toggle_mdi_tabs(bool enabled) {
    const QString mode = enabled ? QStringLiteral("tabbed") : QStringLiteral("subwindows");
    apply_mdi_mode(mode);
    set_prefs(prefs_.with_mdi_mode(mode));
    settings_->save_mdi_mode(mode);
}

void MainWindow::push_recent_file(const QString& path) {
    const QString key = canonical_path(path);
    recent_files_.removeAll(key);
    recent_files_.prepend(key);
    if (recent_files_.size() > max_recent_files) {
        recent_files_.resize(max_recent_files);
    }
    settings_->save_recent_files(recent_files_);
    refresh_recent_menu();
}

void MainWindow::refresh_recent_menu() {
    if (recent_menu_ == nullptr) {
        return;
    }
    recent_menu_->clear();
    if (recent_files_.isEmpty()) {
        recent_menu_->addAction(QStringLiteral("(vacío)"))->setEnabled(false);
        return;
    }
    for (const QString& path : recent_files_) {
        // A lone '&' in a label would turn into a mnemonic and vanish.
        QString label = path;
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        recent_menu_->addAction(label, this, [this, path] { open_file(path); });
    }
    recent_menu_->addSeparator();
    recent_menu_->addAction(QStringLiteral("Limpiar"), this, &MainWindow::clear_recent_files);
}

void MainWindow::clear_recent_files() {
    recent_files_.clear();
    settings_->save_recent_files(recent_files_);
    refresh_recent_menu();
}

void MainWindow::show_preferences() {
    PreferencesDialog dialog(this);
    if (dialogs().exec(dialog) != QDialog::Accepted) {
        return;
    }
    // A snapshot, in case an editor closes meanwhile.
    const std::vector<EditorEntry> editors = open_editors_;
    for (const EditorEntry& entry : editors) {
        if (entry.second.isNull()) {
            continue;
        }
        try {
            entry.second->apply_preferences();
        } catch (...) {
            // One editor that cannot follow must not keep the others back.
        }
    }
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
