/*
 * Builds the window of one Markdown document and passes the work between the parts that do it. The
 * constructor makes them in a fixed order, because later parts take pointers to earlier ones,
 * while callbacks that capture this cover what does not exist yet. An edit enters through
 * on_text_changed(), which marks the preview stale and starts the pauses after which the preview,
 * outline and counts catch up. Loading, saving and the closing question go through load_save_,
 * which reports back through the hooks it was given. A long text may arrive later on its own
 * document, and adopt_document() then ties the parts to it.
 */
#include "ui/editor_subwindow.h"

#include "services/file_paths.h"
#include "services/theme.h"
#include "services/writing_settings.h"
#include "services/writing_modes.h"
#include "ui/dialogs.h"
#include "ui/document/autosave_keeper.h"
#include "ui/document/background_load.h"
#include "ui/document/distraction_free_view.h"
#include "ui/document/document_export.h"
#include "ui/document/document_file.h"
#include "ui/document/document_load_save.h"
#include "ui/document/document_navigation.h"
#include "ui/document/focus_mode.h"
#include "ui/document/editor_zoom.h"
#include "ui/document/picture_paste.h"
#include "ui/document/scroll_sync.h"
#include "ui/document/spell_check.h"
#include "ui/document/split_view.h"
#include "ui/document/typewriter_scroll.h"
#include "ui/markdown_highlighter.h"
#include "ui/markdown_text_edit.h"
#include "ui/spell_library.h"
#include "ui/webengine_helpers.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace tavrin {

namespace {

// Index of the preview in tabs_. The editor is at index 0, the number make_views() gives the
// navigation for bringing the editor forward.
constexpr int preview_tab = 1;

} // namespace

const QString loading_placeholder_text = QStringLiteral("Abriendo el documento…");

// The order of the steps matters. lay_out() needs the widgets of make_views(), make_load_save()
// dereferences the keepers, the editor and background_load_, and load_file() needs load_save_. The
// members read in the initialiser list rely on settings_ being declared before theme_ in the
// class, since members are initialised in declaration order.
EditorSubWindow::EditorSubWindow(const QString& file_path, QWidget* parent,
                                 const PreviewRendering& rendering, RecoveryQuestion recovery)
    : QWidget(parent)
    , theme_(settings_.load_preferences().theme())
    , preview_follows_theme_(settings_.load_preview_follows_theme())
    , export_(std::make_unique<DocumentExport>(
          this, DocumentExport::Document{[this] { return this->file_path(); }, [this] { return text(); },
                                         [this] {
                                             // The lookup is usually set after construction, so
                                             // the member is read at each call; until then the
                                             // answer is no workspace.
                                             return workspace_lookup_ ? workspace_lookup_()
                                                                      : std::nullopt;
                                         }})) {
    make_file_keepers(file_path);
    make_views(rendering);
    lay_out();
    make_render_timer();
    make_picture_paste_and_zoom();
    apply_runtime_settings();
    // Made before make_load_save(), which takes a reference to it, and before anything asks
    // is_loading(), which reads it.
    background_load_ = new BackgroundLoad(editor_, this);
    connect(background_load_, &BackgroundLoad::adopted, this, &EditorSubWindow::adopt_document);
    make_load_save();
    // Before the signals are connected, so that putting the text in starts
    // no timer.
    load_file(recovery == RecoveryQuestion::at_once);
    // Watching starts only once load_file() has returned; when the load throws, the constructor
    // ends before this.
    attach_watcher();
    connect_editor();
    focus_ = new FocusMode(editor_, this);
    typewriter_ = new TypewriterScroll(editor_, this);
    distraction_free_ = new DistractionFreeView({toolbar_, outline_, tabs_, editor_, readouts_,
                                                 [this] { return split_mode(); },
                                                 [this](bool on) {
                                                     // The view calls this to change the split view and
                                                     // gets the usual behaviour, toolbar action included;
                                                     // a call with the state already in force does
                                                     // nothing.
                                                     toggle_split_view(on);
                                                 }},
                                                this);
    // Needs focus_ and typewriter_, so it cannot move up to apply_runtime_settings(), which runs
    // before they are made.
    apply_writing_modes();

    update_cursor_label();
    // A document still on its way is counted and outlined when it arrives.
    if (!is_loading()) {
        update_stats();
        refresh_outline();
    }
}

// The callbacks given here reach further than what exists yet: file_path() reads file_, made
// second, and is_modified() and text() read load_save_, made later still. Neither keeper may call
// them from its constructor.
void EditorSubWindow::make_file_keepers(const QString& file_path) {
    // First: an autosave folder that cannot be made stops the construction
    // before anything else is made.
    autosave_ = new AutosaveKeeper({[this] { return this->file_path(); },
                                    [this] { return is_modified(); }, [this] { return text(); },
                                    [this](const QString& message) { show_status(message); },
                                    [this] {
                                        return settings_.load_autosave_settings();
                                    }},
                                   this);
    file_ = new DocumentFile(
        file_path, [this] { return settings_.load_auto_reload_enabled(); }, this);
    // The lambda looks load_save_ up when the signal comes. Connecting to the object itself would
    // not work here, as the pointer is still null at this point.
    connect(file_, &DocumentFile::changed_on_disk, this,
            [this] { load_save_->take_outside_change(); });
    connect(file_, &DocumentFile::vanished, this, &EditorSubWindow::mark_gone_from_disk);
}

// Each hook calls back into this object when it is used, so a theme changed after construction is
// the one that a later load sees. All five objects passed by reference must exist by now.
void EditorSubWindow::make_load_save() {
    DocumentLoadSave::Hooks hooks;
    hooks.theme = [this] {
        return theme_;
    };
    hooks.render_preview = [this] {
        render_preview();
    };
    hooks.update_title = [this] {
        update_title();
    };
    hooks.refresh_readouts = [this] {
        refresh_outline();
        update_stats();
    };
    hooks.path_changed = [this](const QString& path) {
        Q_EMIT file_path_changed(path);
    };
    load_save_ = new DocumentLoadSave({*this, *editor_, *file_, *autosave_, *background_load_},
                                      std::move(hooks), this);
}

void EditorSubWindow::make_views(const PreviewRendering& rendering) {
    tabs_ = new QTabWidget;
    editor_ = new MarkdownTextEdit;
    // Made before the preview, whose second callback captures this pointer by value and would
    // otherwise copy a null.
    scroll_sync_ = new ScrollSync(
        editor_->verticalScrollBar(), settings_.load_scroll_sync_enabled(),
        [this] { return preview_is_visible(); }, this);
    preview_ = PreviewPane::create(
        rendering, [this] { return document_base_url(); },
        [sync = scroll_sync_] { return sync->followed_place(); });
    // The connections below run both ways: the editor's place moves the preview through
    // move_preview, and the user's scrolling of the preview moves the editor through move_editor,
    // which carries a source line.
    connect(preview_.get(), &PreviewPane::link_followed, this, &EditorSubWindow::link_followed);
    connect(preview_.get(), &PreviewPane::page_in_place, scroll_sync_,
            &ScrollSync::follow_after_render);
    connect(scroll_sync_, &ScrollSync::move_preview, preview_.get(), &PreviewPane::follow);
    connect(scroll_sync_, &ScrollSync::release_preview, preview_.get(), &PreviewPane::let_go);
    // Any stored mode other than "lines" turns the by-lines following off.
    scroll_sync_->set_by_lines(settings_.load_scroll_sync_mode() == QLatin1String("lines"),
                               [this] { return top_source_line(editor_); });
    connect(preview_.get(), &PreviewPane::user_scrolled, scroll_sync_,
            &ScrollSync::preview_scrolled);
    connect(scroll_sync_, &ScrollSync::move_editor, editor_,
            [this](double line) { scroll_to_source_line(editor_, line); });
    // Before the text is loaded, so that loading colours every line.
    highlighter_ = new MarkdownHighlighter(editor_->document(), theme_);
    // The checker is attached to the highlighter of the present document, so the highlighter has
    // to be made first.
    spell_ = new SpellCheck(editor_, SpellLibrary::shared(), this);
    spell_->attach(highlighter_);
    spell_->apply_settings();
    outline_ = new OutlinePanel([this] { return editor_->toPlainText(); });
    connect(outline_, &OutlinePanel::heading_activated, this,
            &EditorSubWindow::on_outline_activated);
    // Navigation gets two callbacks besides the editor: one that waits for a text still loading,
    // and one that brings the editor's tab to the front.
    navigation_ = new DocumentNavigation(
        this, editor_, [this] { loaded_editor(); }, [this] { tabs_->setCurrentIndex(0); });
}

void EditorSubWindow::lay_out() {
    split_ = new SplitView(tabs_, editor_, preview(), this);

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->addWidget(outline_);
    splitter_->addWidget(split_->stack());
    // With stretch 0 against 1, extra width goes to the editor and preview, while the outline
    // keeps its width, held between 180 and 420 pixels by the limits below.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    outline_->setMinimumWidth(180);
    outline_->setMaximumWidth(420);

    toolbar_ = new QToolBar(QStringLiteral("Editor"));
    toolbar_->setMovable(false);
    // Adds to toolbar_ and uses spell_, so both must exist; split_ is there too, ready for the
    // split view action.
    create_actions();
    // The read-outs stand in a row of their own along the bottom: at the end
    // of the toolbar they would go into its overflow menu, which shows no
    // labels, whenever the sub-window is narrower than all the actions.
    readouts_ = new DocumentReadouts([this] { return editor_->toPlainText(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar_);
    layout->addWidget(splitter_, 1);
    layout->addWidget(readouts_);
}

// Gathers a burst of edits into one render. Each start() begins the 250 ms again, so keys typed at
// 0, 100 and 200 ms give a single render at about 450 ms.
void EditorSubWindow::make_render_timer() {
    render_timer_ = new QTimer(this);
    render_timer_->setSingleShot(true);
    render_timer_->setInterval(250);
    render_timer_->setObjectName(QStringLiteral("render_timer"));
    connect(render_timer_, &QTimer::timeout, this, &EditorSubWindow::render_preview);
}

void EditorSubWindow::make_picture_paste_and_zoom() {
    pictures_ = std::make_unique<PicturePaste>(
        *editor_, PicturePaste::Document{
                      [this] { return file_path(); },
                      [this] { return workspace_lookup_ ? workspace_lookup_() : std::nullopt; },
                      [this](const QString& message) { show_status(message); }});
    // editor_ is declared as a plain QTextEdit, but make_views() put a MarkdownTextEdit in it,
    // which makes the static cast valid. The callbacks go through pictures_, so it must live as
    // long as the editor can receive a paste or drop.
    static_cast<MarkdownTextEdit*>(editor_)->set_mime_taker(
        {[this](const QMimeData& data) { return pictures_->takes(data); },
         [this](const QMimeData& data) { pictures_->take(data); }});
    new EditorZoom(*editor_, this);
}

// Runs after load_file(), so the first text neither marks the preview stale through
// on_text_changed() nor starts the pauses.
void EditorSubWindow::connect_editor() {
    connect(editor_, &QTextEdit::textChanged, this, &EditorSubWindow::on_text_changed);
    watch_text_direction(editor_->document(), this);
    watch_modification();
    connect(editor_, &QTextEdit::cursorPositionChanged, this,
            &EditorSubWindow::update_cursor_label);
    connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, scroll_sync_,
            [this] { on_editor_scroll(); });
    // Through the preview: a change of tab as the sub-window goes, after
    // the preview, asks nothing of it.
    connect(tabs_, &QTabWidget::currentChanged, preview_.get(),
            [this] { render_preview_if_stale(); });
}

EditorSubWindow::~EditorSubWindow() {
    {
        // The web view leaves its tab as it goes, which changes the current
        // tab: that asks nothing of the preview being destroyed.
        const QSignalBlocker quiet(tabs_);
        preview_.reset();
    }
}

void EditorSubWindow::create_actions() {
    // An empty shortcut list, as the export commands pass, leaves an action without a key.
    auto add = [this](const QString& label, const QList<QKeySequence>& shortcuts,
                      void (EditorSubWindow::*handler)()) {
        QAction* action = toolbar_->addAction(label);
        action->setShortcuts(shortcuts);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    auto add_toggle = [this](const QString& label, bool checked,
                             void (EditorSubWindow::*handler)(bool)) {
        QAction* action = toolbar_->addAction(label);
        action->setCheckable(true);
        // The state is set before the handler is connected, so it calls
        // nothing.
        action->setChecked(checked);
        connect(action, &QAction::toggled, this, handler);
        return action;
    };

    add(QStringLiteral("Guardar"), QKeySequence::keyBindings(QKeySequence::Save),
        &EditorSubWindow::save);
    add(QStringLiteral("Guardar como…"), {QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        &EditorSubWindow::save_as);
    toolbar_->addSeparator();
    add(QStringLiteral("Buscar…"), QKeySequence::keyBindings(QKeySequence::Find),
        &EditorSubWindow::open_find);
    // Where the platform's find-next includes Ctrl+G, that key goes to
    // "Ir a línea…" alone: a key shared by two actions would trigger neither.
    QList<QKeySequence> find_next_keys = QKeySequence::keyBindings(QKeySequence::FindNext);
    // Removes nothing on platforms whose find-next keys do not include Ctrl+G.
    find_next_keys.removeAll(QKeySequence(QStringLiteral("Ctrl+G")));
    add(QStringLiteral("Buscar siguiente"), find_next_keys, &EditorSubWindow::find_next);
    // Without a desktop environment the platform gives replace no key at all.
    QList<QKeySequence> replace_keys = QKeySequence::keyBindings(QKeySequence::Replace);
    if (replace_keys.isEmpty()) {
        replace_keys.append(QKeySequence(QStringLiteral("Ctrl+H")));
    }
    add(QStringLiteral("Reemplazar…"), replace_keys, &EditorSubWindow::open_replace);
    add(QStringLiteral("Ir a línea…"), {QKeySequence(QStringLiteral("Ctrl+G"))},
        &EditorSubWindow::go_to_line);
    toolbar_->addSeparator();
    // add_toggle() sets the check mark without calling the handler, so the starting states here
    // must match what the widgets already show: lines wrapped, outline visible, split view off.
    add_toggle(QStringLiteral("Ajuste de línea"), true, &EditorSubWindow::toggle_wrap);
    add_toggle(QStringLiteral("Estructura"), true, &EditorSubWindow::toggle_outline);
    action_split_view_ =
        add_toggle(QStringLiteral("Vista dividida"), false, &EditorSubWindow::toggle_split_view);
    action_scroll_sync_ = add_toggle(QStringLiteral("Sync scroll"),
                                     settings_.load_scroll_sync_enabled(),
                                     &EditorSubWindow::set_scroll_sync);
    spell_->add_toggle(toolbar_);
    add(QStringLiteral("Exportar PDF…"), {}, &EditorSubWindow::export_pdf);
    add(QStringLiteral("Exportar HTML…"), {}, &EditorSubWindow::export_html);
    add(QStringLiteral("Copiar HTML"), {}, &EditorSubWindow::copy_html);
}

QUrl EditorSubWindow::document_base_url() const {
    return QUrl::fromLocalFile(canonical_path(QFileInfo(file_path()).absolutePath()) +
                               QLatin1Char('/'));
}

QString EditorSubWindow::file_name() const {
    return QFileInfo(file_path()).fileName();
}

bool EditorSubWindow::is_modified() const {
    return load_save_->is_modified();
}

bool EditorSubWindow::is_loading() const {
    return background_load_->running();
}

// The preview is marked stale at once, not when the timer fires, so switching to its tab within
// the pause already renders the new text. If the preview is still hidden when the timer fires, it
// stays stale until it is seen.
void EditorSubWindow::on_text_changed() {
    preview_->mark_stale();
    render_timer_->start();
    outline_->refresh_after_pause();
    readouts_->count_after_pause();
    update_title();
}

// An unsaved notes.md shows as "notes.md *". The title is computed afresh at each call, so
// whatever changes the path or the modified state has to call this.
void EditorSubWindow::update_title() {
    setWindowTitle(is_modified() ? file_name() + QStringLiteral(" *") : file_name());
}

void EditorSubWindow::update_cursor_label() {
    readouts_->show_position(editor_->textCursor());
}

void EditorSubWindow::update_stats() {
    readouts_->count(editor_->toPlainText(), DocumentReadouts::Counting::at_once);
}

void EditorSubWindow::go_to_line() {
    navigation_->go_to_line();
}

void EditorSubWindow::toggle_wrap(bool enabled) {
    editor_->setLineWrapMode(enabled ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void EditorSubWindow::toggle_outline(bool enabled) {
    outline_->setVisible(enabled);
}

void EditorSubWindow::toggle_split_view(bool enabled) {
    if (enabled == split_->is_on()) {
        return;
    }
    {
        // Called from elsewhere than the action, the action shows it too.
        const QSignalBlocker blocker(action_split_view_);
        // split_ still has its old state here, so an unblocked toggled signal would call this
        // method again and get past the check above.
        action_split_view_->setChecked(enabled);
    }
    split_->turn(enabled);
    // Turning the view on makes the preview visible, so it first catches up with edits made while
    // hidden and then moves to the editor's place.
    if (enabled) {
        render_preview_if_stale();
        on_editor_scroll();
    }
}

double EditorSubWindow::split_ratio() const {
    return split_->editor_share();
}

void EditorSubWindow::set_split_ratio(double editor_share) {
    split_->set_editor_share(editor_share);
}

void EditorSubWindow::apply_writing_modes() {
    const WritingModes modes = load_writing_modes();
    focus_->set_unit(modes.focus);
    typewriter_->set_enabled(modes.typewriter);
}

void EditorSubWindow::enter_distraction_free(int column_width) {
    distraction_free_->enter(column_width);
}

void EditorSubWindow::leave_distraction_free() {
    distraction_free_->leave();
}

bool EditorSubWindow::split_mode() const {
    return split_->is_on();
}

QStackedWidget* EditorSubWindow::stack() const {
    return split_->stack();
}

void EditorSubWindow::select_at(int line, int col, int length) {
    navigation_->select_at(line, col, length);
}

bool EditorSubWindow::show_heading(const QString& anchor) {
    return navigation_->show_heading(anchor);
}

// Compares the preview's theme before and after the settings are read, and renders only on a
// difference. Going from a light to a dark theme renders again when the preview follows the theme;
// when it does not, both answers are "light" and the page stays.
void EditorSubWindow::apply_look() {
    const QString theme = settings_.load_preferences().theme();
    // Must be taken before theme_ and preview_follows_theme_ change, because preview_theme()
    // computes its answer from them.
    const QString shown = preview_theme();
    theme_ = theme;
    preview_follows_theme_ = settings_.load_preview_follows_theme();
    // A large file's highlighter takes the theme when its text arrives.
    if (!is_loading()) {
        highlighter_->set_theme(theme_);
        spell_->refresh();
    }
    if (preview_theme() != shown) {
        // For a hidden preview this only marks it stale, and the new theme is applied when it is
        // next seen.
        render_preview();
    }
}

// Gives "light" whenever the preview does not follow the application, even under a dark theme.
QString EditorSubWindow::preview_theme() const {
    const bool dark = preview_follows_theme_ && is_dark_theme(theme_);
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

void EditorSubWindow::apply_preferences() {
    apply_look();
    apply_runtime_settings();
    spell_->apply_settings();
    attach_watcher();
    scroll_sync_->set_enabled(settings_.load_scroll_sync_enabled());
    scroll_sync_->set_by_lines(settings_.load_scroll_sync_mode() == QLatin1String("lines"),
                               [this] { return top_source_line(editor_); });
    // Unblocked, the action would call set_scroll_sync(), which writes back the setting that was
    // just read.
    const QSignalBlocker blocker(action_scroll_sync_);
    action_scroll_sync_->setChecked(scroll_sync_->enabled());
}

// --- Preview, scroll sync and outline -------------------------------------

bool EditorSubWindow::preview_is_visible() const {
    return split_->is_on() || tabs_->currentIndex() == preview_tab;
}

// Every render comes through here: the timer, a change of tab, the split view, a theme change and
// the load hooks. The hidden case is settled here so that callers need not check it.
void EditorSubWindow::render_preview() {
    if (!preview_is_visible()) {
        // The text may have changed: the preview renders when it is seen.
        preview_->mark_stale();
        return;
    }
    // The editor never waits: only the newest text's page comes back.
    const QString current = text();
    preview_->request(current, preview_theme());
    // The counts fall due at the same pause in typing: one copy of a long
    // text serves both (they count a no-break space or a line separator as
    // the plain text's space or line break).
    readouts_->count_if_due(current);
}

void EditorSubWindow::render_preview_if_stale() {
    // Rendering the same text again gives the same page, but putting it in
    // is no less work for the window: on a long document, seconds of it.
    if (preview_->is_stale()) {
        render_preview();
    }
}

void EditorSubWindow::on_editor_scroll() {
    scroll_sync_->editor_scrolled();
}

void EditorSubWindow::sync_preview_scroll() {
    scroll_sync_->sync();
}

void EditorSubWindow::set_scroll_sync(bool enabled) {
    scroll_sync_->turn(enabled);
    // Stored at once, so sub-windows opened later start in the same state; this one's check mark
    // already shows it.
    settings_.save_scroll_sync_enabled(enabled);
}

void EditorSubWindow::refresh_outline() {
    outline_->refresh();
}

void EditorSubWindow::on_outline_activated(int line) {
    // Column 1 with length 0 places the cursor at the start of the line and selects nothing.
    select_at(line, 1, 0);
    scroll_cursor_to_top();
}

void EditorSubWindow::scroll_cursor_to_top() {
    navigation_->scroll_cursor_to_top();
}

// --- The document and the disk ---------------------------------------------

void EditorSubWindow::load_file(bool ask_recovery) {
    // With ask_recovery false, the question about an autosaved copy is left for offer_recovery().
    load_save_->load(ask_recovery);
}

QTextEdit* EditorSubWindow::loaded_editor() {
    return &load_save_->loaded_editor();
}

// Runs when a background load has put its own document into the editor, so what was tied to the
// earlier document is tied again here. It uses readouts_, focus_ and typewriter_, so a load must
// not be adopted before the constructor has made them.
void EditorSubWindow::adopt_document(MarkdownHighlighter* highlighter, const QString& text) {
    highlighter_ = highlighter;
    // The theme may have changed while the text was on its way.
    highlighter_->set_theme(theme_);
    // The modified flag belongs to the document, not the editor, so the watch set up in
    // connect_editor() does not cover this new one.
    watch_modification();
    update_title();
    update_cursor_label();
    // The text is at hand: taking the document's own would cost the window
    // a copy of it.
    readouts_->count(text, DocumentReadouts::Counting::off_the_thread);
    outline_->refresh_later(text);
    focus_->refresh();
    typewriter_->centre();
}

void EditorSubWindow::offer_recovery(const std::optional<QString>& workspace_root) {
    const std::optional<QString> copy = autosave_->offer(workspace_root);
    if (!copy) {
        return;
    }
    // A load still under way would put its text over the copy.
    loaded_editor();
    load_save_->take_text(*copy, true, 0, 0);
    // A long copy can itself go in by a background load. The outline and counts then follow in
    // adopt_document(), and only the preview is asked for here.
    if (is_loading()) {
        render_preview();
    } else {
        // What an edit sets going: the preview, the outline and the counts.
        on_text_changed();
        update_cursor_label();
    }
    update_title();
}

// Needed for each new document of the editor: once in connect_editor() and again whenever a load
// is adopted.
void EditorSubWindow::watch_modification() {
    autosave_->watch(editor_->document());
}

void EditorSubWindow::attach_watcher() {
    file_->watch();
}

void EditorSubWindow::on_file_changed_on_disk(const QString& path) {
    file_->take_notice(path);
}

void EditorSubWindow::check_file_still_there(const QString& path) {
    file_->check_still_there(path);
}

// Goes through loaded_editor() so that a load under way finishes first; otherwise the flag would
// be set on a document about to be replaced.
void EditorSubWindow::mark_gone_from_disk() {
    // Deleted or renamed outside: the text now lives only in the editor, so
    // closing must ask, and autosave keeps a copy.
    loaded_editor()->document()->setModified(true);
    // Setting the flag does not change the text, so on_text_changed() does not run to add the
    // asterisk.
    update_title();
    show_status(QStringLiteral("%1 ya no existe en disco: su texto sigue en el editor, sin "
                               "guardar.")
                    .arg(file_path()));
}

// The message is dropped when the top-level window is not a QMainWindow. It has no timeout, so it
// stays until another message replaces or clears it.
void EditorSubWindow::show_status(const QString& message) {
    if (auto* main = qobject_cast<QMainWindow*>(window())) {
        main->statusBar()->showMessage(message);
    }
}

void EditorSubWindow::save() {
    load_save_->save_to(file_path());
}

void EditorSubWindow::save_as() {
    const QString path = dialogs().file_name(
        this, {FileDialogMode::save_file, QStringLiteral("Guardar como"), file_path(),
               QStringLiteral("Markdown (*.md *.markdown);;Todos (*.*)")});
    // An empty path means that the dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    load_save_->save_to(path);
}

void EditorSubWindow::set_file_path(const QString& file_path) {
    // A copy, not a reference: file_path() refers to the string inside file_, which set_path() is
    // about to change, and autosave still needs the old name.
    const QString old_path = this->file_path();
    if (file_path == old_path) {
        return;
    }
    file_->set_path(file_path);
    // Comes after set_path(), so that autosave finds the new path through its callback and gets
    // the old one as the argument.
    autosave_->document_renamed(old_path);
    update_title();
}

const QString& EditorSubWindow::file_path() const {
    return file_->path();
}

void EditorSubWindow::apply_runtime_settings() {
    autosave_->apply_settings();
    // The writing keys exist only on MarkdownTextEdit, so the cast is checked and another kind of
    // editor would be passed over.
    if (auto* text = qobject_cast<MarkdownTextEdit*>(editor_)) {
        text->writing_keys().set_options(load_writing_aids(QSettings()));
    }
}

void EditorSubWindow::autosave_if_needed() {
    autosave_->tick();
}

bool EditorSubWindow::write_autosave_now() {
    return autosave_->write_now();
}

QString EditorSubWindow::text() const {
    return load_save_->text();
}

int EditorSubWindow::replace_in_text(const QRegularExpression& pattern,
                                     const QString& replacement) {
    return navigation_->replace_in_text(pattern, replacement);
}

void EditorSubWindow::closeEvent(QCloseEvent* event) {
    // A refusal ignores the event, which keeps the window open, and request_close() is not
    // emitted. Otherwise listeners hear of the closing before the event is accepted.
    if (!load_save_->may_close()) {
        event->ignore();
        return;
    }
    Q_EMIT request_close();
    event->accept();
}

// --- Find and replace ------------------------------------------------------

void EditorSubWindow::open_find() {
    navigation_->open_find();
}

// One dialog serves both, with both fields always shown.
void EditorSubWindow::open_replace() {
    open_find();
}

void EditorSubWindow::find_next() {
    navigation_->find_next();
}

// --- Export ----------------------------------------------------------------

void EditorSubWindow::export_pdf() {
    // In split view the preview is already in sight and the tabs are left alone. Otherwise the
    // index really changes, which emits currentChanged and renders the page if it is stale.
    if (!preview_is_visible()) {
        // Switching tabs renders the preview at once.
        tabs_->setCurrentIndex(preview_tab);
    }
    export_->export_pdf();
}

// Can be set or replaced at any time, since the export and picture callbacks read the member at
// each call.
void EditorSubWindow::set_workspace_lookup(std::function<std::optional<QString>()> lookup) {
    workspace_lookup_ = std::move(lookup);
}

void EditorSubWindow::export_html() {
    export_->export_html();
}

void EditorSubWindow::copy_html() {
    export_->copy_html();
}

} // namespace tavrin
