#include "ui/main_window.h"

#include "services/file_paths.h"
#include "services/theme.h"
#include "ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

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
    apply_mdi_mode(prefs_.mdi_mode());
    setCentralWidget(mdi_);

    recent_files_ = prefs_.recent_files();

    create_actions();
    create_menu();
    create_toolbar();
}

MainWindow::~MainWindow() = default;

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

void MainWindow::set_prefs(const AppPreferences& prefs) {
    prefs_ = prefs.with_recent_files(recent_files_);
}

std::optional<QString> MainWindow::workspace_root() const {
    // The workspace tree is not built yet, so no folder can be open.
    return std::nullopt;
}

void MainWindow::open_file(const QString& path) {
    // Documents open once the editor sub-window exists.
    Q_UNUSED(path);
}

void MainWindow::save_all() {
    // Saving arrives with the editor sub-window; there is nothing to save yet.
}

void MainWindow::open_directory() {
    // Arrives with the workspace tree.
}

void MainWindow::reopen_last_directory() {
    // Arrives with the workspace tree.
}

void MainWindow::search_in_directory() {
    if (!workspace_root()) {
        show_information(this, no_workspace_message);
        return;
    }
}

void MainWindow::export_directory_to_pdf() {
    if (!workspace_root()) {
        show_information(this, no_workspace_message);
        return;
    }
}

void MainWindow::export_directory_to_html() {
    export_directory_to_pdf();
}

void MainWindow::toggle_theme(bool enabled) {
    const QString theme = enabled ? QStringLiteral("dark") : QStringLiteral("light");
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()), theme);
    set_prefs(prefs_.with_theme(theme));
    settings_->save_theme(theme);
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
    // The preferences dialog is not built yet.
}

void MainWindow::show_pdf_margins() {
    // The PDF settings dialog is not built yet.
}

void MainWindow::show_diagnostics() {
    // The diagnostics dialog is not built yet.
}

void MainWindow::show_about() {
    dialogs().message(this, {MessageKind::about, QStringLiteral("Acerca de Tavrin"), about_text,
                             QMessageBox::Ok, QMessageBox::Ok});
}

} // namespace tavrin
