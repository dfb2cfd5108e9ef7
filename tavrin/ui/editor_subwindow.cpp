#include "ui/editor_subwindow.h"

#include "services/background.h"
#include "services/document_text.h"
#include "services/file_paths.h"
#include "services/file_stamp.h"
#include "services/markdown_renderer.h"
#include "services/outline.h"
#include "services/pending_file.h"
#include "services/preview_tables.h"
#include "services/preview_update.h"
#include "services/search_in_files.h"
#include "services/text_file.h"
#include "services/text_stats.h"
#include "ui/dialogs.h"
#include "ui/document/autosave_keeper.h"
#include "ui/document/background_load.h"
#include "ui/document/document_export.h"
#include "ui/document/document_file.h"
#include "ui/find_replace_dialog.h"
#include "ui/markdown_highlighter.h"
#include "ui/markdown_text_edit.h"
#include "ui/webengine_helpers.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace tavrin {

namespace {

constexpr int preview_tab = 1;
const QString app_title = QStringLiteral("Tavrin");

// A plain page: it stands in while a render runs long, so it needs none of
// the libraries.
QString notice_page() {
    return QStringLiteral("<!doctype html><html><head><meta charset='utf-8'></head><body>"
                          "<p style='font-family:sans-serif;color:#57606a;margin:2em'>") +
           preview_notice_text.toHtmlEscaped() + QStringLiteral("</p></body></html>");
}

// The live preview's pages, which say when formulas or diagrams stay as text.
RenderWorker::RendererFactory live_preview_renderer() {
    return [] {
        const auto renderer = std::make_shared<MarkdownRenderer>();
        return [renderer](const QString& text, const QString& theme) {
            return renderer->render_html(text, theme, PageUse::live_preview);
        };
    };
}

} // namespace

const QString preview_notice_text = QStringLiteral("Generando la vista previa…");
const QString loading_placeholder_text = QStringLiteral("Abriendo el documento…");

EditorSubWindow::EditorSubWindow(const QString& file_path, QWidget* parent,
                                 const PreviewRendering& rendering, RecoveryQuestion recovery)
    : QWidget(parent)
    , theme_(settings_.load_preferences().theme())
    , preview_follows_theme_(settings_.load_preview_follows_theme())
    , render_worker_(std::make_unique<RenderWorker>(
          nullptr, rendering.renderer ? rendering.renderer : live_preview_renderer(),
          rendering.long_render_ms))
    , export_(std::make_unique<DocumentExport>(
          this, DocumentExport::Document{[this] { return this->file_path(); }, [this] { return text(); },
                                         [this] {
                                             return workspace_lookup_ ? workspace_lookup_()
                                                                      : std::nullopt;
                                         }})) {
    connect(render_worker_.get(), &RenderWorker::rendered, this,
            [this](quint64, const RenderResult& result) { show_rendered(result.html); });
    // The previous page stays; the next pause in typing tries again. Only
    // the notice is taken down.
    connect(render_worker_.get(), &RenderWorker::failed, this, [this] {
        preview_stale_ = true;
        if (notice_shown_) {
            show_rendered(last_page_html_);
        }
    });
    connect(render_worker_.get(), &RenderWorker::running_long, this,
            &EditorSubWindow::show_render_notice);

    // First, as the autosave store did when it was a member: a folder that
    // cannot be made stops the construction before anything else is made.
    autosave_ = new AutosaveKeeper({[this] { return this->file_path(); },
                                    [this] { return is_modified(); }, [this] { return text(); },
                                    [this](const QString& message) { show_status(message); },
                                    [this] {
                                        return settings_.load_autosave_settings();
                                    }},
                                   this);
    file_ = new DocumentFile(
        file_path, [this] { return settings_.load_auto_reload_enabled(); }, this);
    connect(file_, &DocumentFile::changed_on_disk, this, &EditorSubWindow::take_outside_change);
    connect(file_, &DocumentFile::vanished, this, &EditorSubWindow::mark_gone_from_disk);

    tabs_ = new QTabWidget;
    editor_ = new MarkdownTextEdit;
    if (webengine_flag()) {
        web_preview_ = create_web_preview(nullptr);
    }
    if (web_preview_ != nullptr) {
        preview_ = web_preview_->widget();
    } else {
        text_preview_ = new QTextBrowser;
        text_preview_->setOpenExternalLinks(true);
        text_preview_->setOpenLinks(true);
        preview_ = text_preview_;
    }
    if (web_preview_ != nullptr) {
        connect(preview_, SIGNAL(loadFinished(bool)), this, SLOT(on_preview_loaded(bool)));
        web_preview_->set_link_handler(
            [preview = QPointer<EditorSubWindow>(this)](const QUrl& url) {
                if (preview != nullptr) {
                    Q_EMIT preview->link_followed(url);
                }
            });
    } else {
        QScrollBar* bar = text_preview_->verticalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, &EditorSubWindow::hold_text_preview);
        // Any move but the hold's own (the user's, a followed link) lets go.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!holding_text_preview_) {
                text_preview_held_ = false;
            }
        });
    }
    // Before the text is loaded, so that loading colours every line.
    highlighter_ = new MarkdownHighlighter(editor_->document(), theme_);
    outline_ = new OutlinePanel([this] { return editor_->toPlainText(); });
    connect(outline_, &OutlinePanel::heading_activated, this,
            &EditorSubWindow::on_outline_activated);

    tabs_->addTab(editor_, QStringLiteral("Editor"));
    tabs_->addTab(preview_, QStringLiteral("Previsualización"));

    split_view_ = new QSplitter(Qt::Horizontal);
    split_view_->installEventFilter(this);
    connect(split_view_, &QSplitter::splitterMoved, this, [this] { split_share_.reset(); });
    stack_ = new QStackedWidget;
    stack_->addWidget(tabs_);
    stack_->addWidget(split_view_);
    stack_->setCurrentIndex(0);

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->addWidget(outline_);
    splitter_->addWidget(stack_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    outline_->setMinimumWidth(180);
    outline_->setMaximumWidth(420);

    toolbar_ = new QToolBar(QStringLiteral("Editor"));
    toolbar_->setMovable(false);
    create_actions();
    // The read-outs stand in a row of their own along the bottom: at the end
    // of the toolbar they went into its overflow menu, which shows no labels,
    // as soon as the sub-window was narrower than all the actions.
    readouts_ = new DocumentReadouts([this] { return editor_->toPlainText(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar_);
    layout->addWidget(splitter_, 1);
    layout->addWidget(readouts_);

    auto single_shot = [this](int interval) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(interval);
        return timer;
    };
    render_timer_ = single_shot(250);
    render_timer_->setObjectName(QStringLiteral("render_timer"));
    connect(render_timer_, &QTimer::timeout, this, &EditorSubWindow::render_preview);
    apply_runtime_settings();
    scroll_sync_enabled_ = settings_.load_scroll_sync_enabled();
    scroll_sync_timer_ = single_shot(35);
    connect(scroll_sync_timer_, &QTimer::timeout, this, &EditorSubWindow::sync_preview_scroll);

    background_load_ = new BackgroundLoad(editor_, this);
    connect(background_load_, &BackgroundLoad::adopted, this, &EditorSubWindow::adopt_document);
    // Before the signals are connected, so that putting the text in starts
    // no timer.
    load_file(recovery == RecoveryQuestion::at_once);
    attach_watcher();

    connect(editor_, &QTextEdit::textChanged, this, &EditorSubWindow::on_text_changed);
    watch_text_direction(editor_->document(), this);
    watch_modification();
    connect(editor_, &QTextEdit::cursorPositionChanged, this,
            &EditorSubWindow::update_cursor_label);
    connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &EditorSubWindow::on_editor_scroll);
    connect(tabs_, &QTabWidget::currentChanged, this, &EditorSubWindow::render_preview_if_stale);

    update_cursor_label();
    // A document still on its way is counted and outlined when it arrives.
    if (!is_loading()) {
        update_stats();
        refresh_outline();
    }
}

EditorSubWindow::~EditorSubWindow() {
    // The web engine answers the scripts still out, with nothing, while its
    // page goes: the view goes first, while the rest is whole, and its
    // answers change nothing.
    closing_ = true;
    if (web_preview_ != nullptr) {
        delete preview_;
    }
}

void EditorSubWindow::create_actions() {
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
    add_toggle(QStringLiteral("Ajuste de línea"), true, &EditorSubWindow::toggle_wrap);
    add_toggle(QStringLiteral("Estructura"), true, &EditorSubWindow::toggle_outline);
    action_split_view_ =
        add_toggle(QStringLiteral("Vista dividida"), false, &EditorSubWindow::toggle_split_view);
    action_scroll_sync_ = add_toggle(QStringLiteral("Sync scroll"),
                                     settings_.load_scroll_sync_enabled(),
                                     &EditorSubWindow::set_scroll_sync);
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
    if (background_load_->running()) {
        return background_load_->modified();
    }
    return editor_->document()->isModified();
}

bool EditorSubWindow::is_loading() const {
    return background_load_->running();
}

void EditorSubWindow::on_text_changed() {
    preview_stale_ = true;
    render_timer_->start();
    outline_->refresh_after_pause();
    readouts_->count_after_pause();
    update_title();
}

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
    QTextEdit* editor = loaded_editor();
    const int current = editor->textCursor().blockNumber() + 1;
    const int lines = std::max(1, editor->document()->blockCount());
    // The box takes any number: bounded by the line count, it would refuse
    // the digits past that bound as they are typed, and 9999 in a note of 32
    // lines would go to line 9. A line past the end is the last one.
    const std::optional<int> line = dialogs().int_input(
        this, {app_title, QStringLiteral("Ir a la línea"), current, 1,
               std::numeric_limits<int>::max(), 1});
    if (line) {
        select_at(std::min(*line, lines), 1, 0);
    }
}

void EditorSubWindow::toggle_wrap(bool enabled) {
    editor_->setLineWrapMode(enabled ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void EditorSubWindow::toggle_outline(bool enabled) {
    outline_->setVisible(enabled);
}

void EditorSubWindow::toggle_split_view(bool enabled) {
    if (enabled == split_mode_) {
        return;
    }
    {
        // Called from elsewhere than the action, the action shows it too.
        const QSignalBlocker blocker(action_split_view_);
        action_split_view_->setChecked(enabled);
    }
    // The same two widgets move between the tabs and the splitter, so the
    // text, the cursor and the undo history survive the switch.
    if (enabled) {
        tabs_->removeTab(1);
        tabs_->removeTab(0);
        split_view_->addWidget(editor_);
        split_view_->addWidget(preview_);
        // The tab widget hid the page that was not current; a splitter keeps
        // hidden children hidden.
        editor_->show();
        preview_->show();
        split_view_->setStretchFactor(0, 3);
        split_view_->setStretchFactor(1, 2);
        split_mode_ = true;
        stack_->setCurrentWidget(split_view_);
        // Left to itself the splitter sizes its panes by their size hints
        // and the preview came out squeezed to a sliver or nothing; each
        // time the view is turned on, the two start with half each.
        const int half = std::max(1, stack_->width() / 2);
        split_view_->setSizes({half, half});
        render_preview_if_stale();
        if (scroll_sync_enabled_) {
            on_editor_scroll();
        }
    } else {
        split_share_.reset();
        tabs_->addTab(editor_, QStringLiteral("Editor"));
        tabs_->addTab(preview_, QStringLiteral("Previsualización"));
        tabs_->setCurrentIndex(0);
        split_mode_ = false;
        stack_->setCurrentWidget(tabs_);
    }
}

double EditorSubWindow::split_ratio() const {
    const QList<int> sizes = split_view_->sizes();
    if (!split_mode_ || sizes.size() != 2 || sizes[0] + sizes[1] <= 0) {
        return 0.5;
    }
    return static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]);
}

void EditorSubWindow::set_split_ratio(double editor_share) {
    const QList<int> sizes = split_view_->sizes();
    if (!split_mode_ || sizes.size() != 2) {
        return;
    }
    split_share_ = std::clamp(editor_share, 0.0, 1.0);
    const int total = std::max(2, sizes[0] + sizes[1]);
    const int editor = static_cast<int>(std::lround(total * *split_share_));
    split_view_->setSizes({editor, total - editor});
}

bool EditorSubWindow::eventFilter(QObject* watched, QEvent* event) {
    // The splitter hands a change of its width out by the panes' stretch;
    // a share given to it holds instead. Once the splitter has laid itself
    // out anew, so that setting its sizes is not undone.
    if (watched == split_view_ && event->type() == QEvent::Resize && split_share_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (split_share_) {
                    set_split_ratio(*split_share_);
                }
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void EditorSubWindow::select_at(int line, int col, int length) {
    QTextEdit* editor = loaded_editor();
    line = std::max(1, line);
    col = std::max(1, col);
    length = std::max(0, length);
    const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
    if (!block.isValid()) {
        return;
    }
    const int target = block.position() + col - 1;
    QTextCursor cursor = editor->textCursor();
    // A position past the end of the document is refused, and the cursor
    // stays where it was for that step.
    cursor.setPosition(target);
    if (length > 0) {
        cursor.setPosition(target + length, QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
    tabs_->setCurrentIndex(0);
    editor->setFocus();
}

bool EditorSubWindow::show_heading(const QString& anchor) {
    QTextEdit* editor = loaded_editor();
    const std::optional<int> line = anchor_line(text(), anchor);
    if (!line) {
        return false;
    }
    const QTextBlock block = editor->document()->findBlockByNumber(*line - 1);
    select_at(*line, 1, block.isValid() ? block.length() - 1 : 0);
    scroll_cursor_to_top();
    return true;
}

void EditorSubWindow::apply_look() {
    const QString theme = settings_.load_preferences().theme();
    const QString shown = preview_theme();
    theme_ = theme;
    preview_follows_theme_ = settings_.load_preview_follows_theme();
    // A large file's highlighter takes the theme when its text arrives.
    if (!is_loading()) {
        highlighter_->set_theme(theme_);
    }
    if (preview_theme() != shown) {
        render_preview();
    }
}

QString EditorSubWindow::preview_theme() const {
    const bool dark = preview_follows_theme_ && theme_.toLower() == QLatin1String("dark");
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

void EditorSubWindow::apply_preferences() {
    apply_look();
    apply_runtime_settings();
    attach_watcher();
    scroll_sync_enabled_ = settings_.load_scroll_sync_enabled();
    const QSignalBlocker blocker(action_scroll_sync_);
    action_scroll_sync_->setChecked(scroll_sync_enabled_);
}

// --- Preview, scroll sync and outline -------------------------------------

bool EditorSubWindow::preview_is_visible() const {
    return split_mode_ || tabs_->currentIndex() == preview_tab;
}

void EditorSubWindow::render_preview() {
    if (!preview_is_visible()) {
        // The text may have changed: the preview renders when it is seen.
        preview_stale_ = true;
        return;
    }
    // The editor never waits: the page comes back through show_rendered,
    // and only the newest text's page does.
    const QString current = text();
    render_worker_->request(current, preview_theme());
    preview_stale_ = false;
    // The counts fall due at the same pause in typing: one copy of a long
    // text serves both (they count a no-break space or a line separator as
    // the plain text's space or line break).
    readouts_->count_if_due(current);
}

void EditorSubWindow::render_preview_if_stale() {
    // Rendering the same text again gives the same page, but putting it in
    // is no less work for the window: on a long document, seconds of it.
    if (preview_stale_) {
        render_preview();
    }
}

void EditorSubWindow::show_rendered(const QString& html) {
    last_page_html_ = html;
    if (web_preview_ != nullptr) {
        show_web_page(preview_page(html));
        return;
    }
    if (building_text_preview_) {
        waiting_text_page_ = html;
        return;
    }
    build_text_preview(html);
}

void EditorSubWindow::build_text_preview(const QString& html) {
    building_text_preview_ = true;
    auto built = std::make_shared<std::unique_ptr<QTextDocument>>();
    run_in_background(
        this,
        [built, html, base = document_base_url(), font = text_preview_->document()->defaultFont(),
         window_thread = thread()] {
            auto document = std::make_unique<QTextDocument>();
            document->setDefaultFont(font);
            // Relative links and images resolve beside the document.
            document->setBaseUrl(base);
            document->setHtml(split_long_tables(html, text_preview_table_rows));
            document->moveToThread(window_thread);
            *built = std::move(document);
        },
        [this, built] {
            building_text_preview_ = false;
            show_text_preview(built->release());
            if (waiting_text_page_) {
                build_text_preview(*std::exchange(waiting_text_page_, std::nullopt));
            }
        });
}

void EditorSubWindow::show_text_preview(QTextDocument* document) {
    QScrollBar* bar = text_preview_->verticalScrollBar();
    // Under the notice the place to keep is the one the last page had.
    const double before = notice_shown_ ? preview_keep_y_ : bar->value();
    notice_shown_ = false;
    text_preview_held_ = false;
    // The browser deletes the document it made itself, but not one given to
    // it.
    QTextDocument* previous = text_preview_->document();
    const bool given = previous->parent() == text_preview_;
    document->setParent(text_preview_);
    document->documentLayout()->setPaintDevice(text_preview_->viewport());
    text_preview_->setDocument(document);
    if (given) {
        delete previous;
    }
    preview_keep_y_ = before;
    text_preview_held_ = true;
    hold_text_preview();
    follow_editor_after_render();
}

void EditorSubWindow::follow_editor_after_render() {
    if (scroll_sync_enabled_) {
        on_editor_scroll();
        scroll_sync_timer_->start();
    }
}

void EditorSubWindow::show_web_page(const std::shared_ptr<const PreviewPage>& page) {
    notice_shown_ = false;
    // One change to the page at a time: the newest page waits for the load
    // or update under way, and replaces any page already waiting.
    if (preview_loads_ > 0 || updating_) {
        waiting_page_ = page;
        return;
    }
    const QUrl base = document_base_url();
    if (shown_page_ == nullptr || shown_base_ != base ||
        !can_update_in_place(*shown_page_, *page)) {
        load_web_page(page, base);
        return;
    }
    // Same document, same head: only the body changes, without a new load
    // of the libraries, a blink or a jump to the top.
    updating_ = true;
    const quint64 generation = load_generation_;
    const quint64 serial = ++update_serial_;
    web_preview_->evaluate_script(
        in_place_update_script(*shown_page_, *page, serial, shown_serial_),
        [this, page, base, generation, serial](const QVariant& answer) {
            on_preview_updated(page, base, generation, serial,
                               answer.typeId() == QMetaType::Bool && answer.toBool());
        });
}

void EditorSubWindow::load_web_page(const std::shared_ptr<const PreviewPage>& page,
                                    const QUrl& base) {
    // A page still loading has not been scrolled yet: the place of the last
    // one that loaded stays the one to keep, and so does the place of the
    // page the notice replaced.
    if (preview_loads_ == 0 && shown_page_ != nullptr) {
        preview_keep_y_ = web_preview_->scroll_position().y();
    }
    ++load_generation_;
    ++preview_loads_;
    shown_page_.reset();
    loading_page_ = page;
    loading_base_ = base;
    web_preview_->set_page(page != nullptr ? page->html : notice_page(), base);
}

void EditorSubWindow::on_preview_updated(const std::shared_ptr<const PreviewPage>& page,
                                         const QUrl& base, quint64 load_generation, quint64 serial,
                                         bool ok) {
    if (closing_) {
        return;
    }
    updating_ = false;
    if (load_generation != load_generation_) {
        // A load replaced the page meanwhile; its end shows what waits.
        return;
    }
    if (!ok) {
        // The page is in no known state: the newest page loads whole.
        load_web_page(waiting_page_ != nullptr ? std::exchange(waiting_page_, nullptr) : page,
                      document_base_url());
        return;
    }
    shown_page_ = page;
    shown_serial_ = serial;
    shown_base_ = base;
    follow_editor_after_render();
    if (waiting_page_ != nullptr) {
        show_web_page(std::exchange(waiting_page_, nullptr));
    }
}

void EditorSubWindow::show_render_notice() {
    if (notice_shown_) {
        return;
    }
    if (web_preview_ != nullptr) {
        // An older page that waits would only take the notice's place.
        waiting_page_.reset();
        load_web_page(nullptr, document_base_url());
    } else {
        preview_keep_y_ = text_preview_->verticalScrollBar()->value();
        text_preview_held_ = false;
        text_preview_->setHtml(notice_page());
    }
    notice_shown_ = true;
}

void EditorSubWindow::on_editor_scroll() {
    if (!scroll_sync_enabled_) {
        return;
    }
    const QScrollBar* bar = editor_->verticalScrollBar();
    const int max = bar->maximum();
    pending_scroll_ratio_ =
        max <= 0 ? 0.0 : std::clamp(static_cast<double>(bar->value()) / max, 0.0, 1.0);
    if (preview_is_visible()) {
        scroll_sync_timer_->start();
    }
}

void EditorSubWindow::sync_preview_scroll() {
    if (!scroll_sync_enabled_ || !preview_is_visible()) {
        return;
    }
    const double r = pending_scroll_ratio_;
    if (web_preview_ != nullptr) {
        // A page that is still loading may have no body yet; the end of its
        // load puts it in place.
        if (preview_loads_ > 0) {
            return;
        }
        web_preview_->run_script(
            QStringLiteral(
                "(function(r){window.__tavrin_hold={ratio:true,v:r};"
                "var el=document.scrollingElement||document.documentElement"
                "||document.body;if(!el)return;var max=Math.max(0, "
                "(el.scrollHeight||0)-window.innerHeight);window.scrollTo(0, max*r);})(") +
            QString::number(r, 'f', 6) + QStringLiteral(");"));
    } else if (text_preview_ != nullptr) {
        text_preview_held_ = true;
        hold_text_preview();
    }
}

void EditorSubWindow::on_preview_loaded(bool ok) {
    if (closing_) {
        return;
    }
    // A link followed inside the view loads a page of its own, left alone;
    // the next render loads the document's page whole again.
    if (preview_loads_ == 0) {
        shown_page_.reset();
        return;
    }
    --preview_loads_;
    if (preview_loads_ > 0) {
        return;
    }
    const std::shared_ptr<const PreviewPage> loaded = std::exchange(loading_page_, nullptr);
    if (ok && loaded != nullptr) {
        shown_page_ = loaded;
        shown_serial_ = 0;
        shown_base_ = loading_base_;
    }
    if (ok) {
        hold_web_preview();
    }
    // What came while the page loaded goes in now, in place when it can.
    if (waiting_page_ != nullptr) {
        show_web_page(std::exchange(waiting_page_, nullptr));
    }
}

void EditorSubWindow::hold_web_preview() {
    const bool by_ratio = scroll_sync_enabled_;
    const double value = by_ratio ? pending_scroll_ratio_ : preview_keep_y_;
    // Holds the page where it belongs now and again whenever its height
    // changes (diagrams, formulas and pictures arrive after the load), until
    // the user scrolls it.
    web_preview_->run_script(
        QStringLiteral(
            "(function(byRatio,v){var root=document.documentElement;if(!root)return;"
            "window.__tavrin_hold={ratio:byRatio,v:v};"
            "function place(){var h=window.__tavrin_hold;if(!h)return;"
            "var el=document.scrollingElement||root;var y=h.ratio?Math.max(0,"
            "(el.scrollHeight||0)-window.innerHeight)*h.v:h.v;window.scrollTo(0,y);}"
            "if(!window.__tavrin_placing){window.__tavrin_placing=true;"
            "if(window.ResizeObserver){new ResizeObserver(place).observe(document.body||root);}"
            "var release=function(){window.__tavrin_hold=null;};"
            "['wheel','mousedown','keydown','touchstart'].forEach(function(t){"
            "window.addEventListener(t,release,{capture:true,passive:true});});}"
            "place();})(") +
        (by_ratio ? QStringLiteral("true,") : QStringLiteral("false,")) +
        QString::number(value, 'f', 6) + QStringLiteral(");"));
}

void EditorSubWindow::hold_text_preview() {
    if (!text_preview_held_) {
        return;
    }
    QScrollBar* bar = text_preview_->verticalScrollBar();
    const int target =
        scroll_sync_enabled_
            ? static_cast<int>(std::nearbyint(pending_scroll_ratio_ * bar->maximum()))
            : static_cast<int>(preview_keep_y_);
    holding_text_preview_ = true;
    bar->setValue(target);
    holding_text_preview_ = false;
}

void EditorSubWindow::set_scroll_sync(bool enabled) {
    scroll_sync_enabled_ = enabled;
    settings_.save_scroll_sync_enabled(enabled);
    if (enabled) {
        on_editor_scroll();
    } else {
        // The preview stops following the editor at once, late height
        // changes of the page included.
        text_preview_held_ = false;
        if (web_preview_ != nullptr) {
            web_preview_->run_script(QStringLiteral("window.__tavrin_hold=null;"));
        }
    }
}

void EditorSubWindow::refresh_outline() {
    outline_->refresh();
}

void EditorSubWindow::on_outline_activated(int line) {
    select_at(line, 1, 0);
    scroll_cursor_to_top();
}

void EditorSubWindow::scroll_cursor_to_top() {
    // The editor only scrolled far enough to show the heading, at the bottom
    // edge when it came from below; a jump should show what follows it.
    QScrollBar* bar = editor_->verticalScrollBar();
    const int margin = static_cast<int>(editor_->document()->documentMargin());
    bar->setValue(bar->value() + editor_->cursorRect().top() - margin);
}

// --- The document and the disk ---------------------------------------------

void EditorSubWindow::load_file(bool ask_recovery) {
    const QString disk_text = file_->read();
    const std::optional<QString> copy = autosave_->differing_copy(disk_text);
    bool restored = false;
    if (copy) {
        if (ask_recovery) {
            restored = ask_to_recover(std::nullopt);
        } else {
            autosave_->hold_offer();
        }
    }
    take_text(restored ? *copy : disk_text, restored, 0, 0);
    render_preview();
    update_title();
}

void EditorSubWindow::take_text(const QString& text, bool modified, int anchor, int position) {
    if (loads_in_background(text)) {
        // The old text stays in sight, read-only, until the new one is
        // there.
        background_load_->start(text, modified, anchor, position, theme_);
        return;
    }
    {
        const QSignalBlocker blocker(editor_);
        choose_text_direction(*editor_->document(), has_right_to_left(text));
        editor_->setPlainText(text);
        editor_->document()->setModified(modified);
    }
    place_cursor(*editor_, anchor, position);
}

QTextEdit* EditorSubWindow::loaded_editor() {
    background_load_->finish();
    return editor_;
}

void EditorSubWindow::adopt_document(MarkdownHighlighter* highlighter, const QString& text) {
    highlighter_ = highlighter;
    // The theme may have changed while the text was on its way.
    highlighter_->set_theme(theme_);
    watch_modification();
    update_title();
    update_cursor_label();
    // The text is at hand: taking the document's own would cost the window
    // a copy of it.
    readouts_->count(text, DocumentReadouts::Counting::off_the_thread);
    outline_->refresh_later(text);
}

bool EditorSubWindow::ask_to_recover(const std::optional<QString>& workspace_root) {
    return autosave_->ask_to_recover(workspace_root);
}

void EditorSubWindow::offer_recovery(const std::optional<QString>& workspace_root) {
    const std::optional<QString> copy = autosave_->offer(workspace_root);
    if (!copy) {
        return;
    }
    // A load still under way would put its text over the copy.
    loaded_editor();
    take_text(*copy, true, 0, 0);
    if (is_loading()) {
        render_preview();
    } else {
        // What an edit sets going: the preview, the outline and the counts.
        on_text_changed();
        update_cursor_label();
    }
    update_title();
}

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

void EditorSubWindow::take_outside_change() {
    QTextEdit* editor = loaded_editor();
    if (is_modified() &&
        ask_question(this,
                     QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en "
                                    "el editor. ¿Recargar y perder cambios locales?"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        file_->take_as_seen();
        return;
    }
    QString text;
    try {
        text = file_->read();
    } catch (const ReadRefusal& refusal) {
        // Left unmodified, the editor's text would be saved over the file
        // without a word, or lost at closing.
        editor->document()->setModified(true);
        update_title();
        show_warning(this, outside_change_warning(file_path(), refusal));
        return;
    }
    // Unchanged text (bytes that differ only in their line ends, say) is left
    // alone, so the cursor and the undo history stay.
    if (is_modified() || text != this->text()) {
        const QTextCursor old = editor->textCursor();
        take_text(text, false, old.anchor(), old.position());
    }
    render_preview();
    if (!is_loading()) {
        refresh_outline();
        update_stats();
    }
    update_title();
}

void EditorSubWindow::mark_gone_from_disk() {
    // Deleted or renamed outside: the text now lives only in the editor, so
    // closing must ask, and autosave keeps a copy.
    loaded_editor()->document()->setModified(true);
    update_title();
    show_status(QStringLiteral("%1 ya no existe en disco: su texto sigue en el editor, sin "
                               "guardar.")
                    .arg(file_path()));
}

void EditorSubWindow::show_status(const QString& message) {
    if (auto* main = qobject_cast<QMainWindow*>(window())) {
        main->statusBar()->showMessage(message);
    }
}

void EditorSubWindow::save() {
    save_to(file_path());
}

void EditorSubWindow::save_to(const QString& path) {
    QTextEdit* editor = loaded_editor();
    const QString old_path = file_path();
    const SaveOutcome outcome = file_->save(path, text());
    if (outcome.error) {
        show_critical(this,
                      QStringLiteral("No se pudo guardar:\n%1\n\n%2").arg(path, *outcome.error));
    } else {
        if (path != old_path) {
            Q_EMIT file_path_changed(path);
        }
        editor->document()->setModified(false);
        autosave_->document_saved(old_path);
        update_title();
        if (outcome.backup_error) {
            show_warning(this,
                         QStringLiteral("Se guardó el documento, pero no se pudo crear la copia "
                                        "de seguridad:\n%1\n\n%2")
                             .arg(outcome.backup_path, *outcome.backup_error));
        }
    }
    file_->rewatch_later();
}

void EditorSubWindow::save_as() {
    const QString path = dialogs().file_name(
        this, {FileDialogMode::save_file, QStringLiteral("Guardar como"), file_path(),
               QStringLiteral("Markdown (*.md *.markdown);;Todos (*.*)")});
    if (path.isEmpty()) {
        return;
    }
    save_to(path);
}

void EditorSubWindow::set_file_path(const QString& file_path) {
    const QString old_path = this->file_path();
    if (file_path == old_path) {
        return;
    }
    file_->set_path(file_path);
    autosave_->document_renamed(old_path);
    update_title();
}

const QString& EditorSubWindow::file_path() const {
    return file_->path();
}

void EditorSubWindow::apply_runtime_settings() {
    autosave_->apply_settings();
}

void EditorSubWindow::autosave_if_needed() {
    autosave_->tick();
}

bool EditorSubWindow::write_autosave_now() {
    return autosave_->write_now();
}

QString EditorSubWindow::text() const {
    if (background_load_->running()) {
        return background_load_->text();
    }
    return document_text(*editor_->document());
}

int EditorSubWindow::replace_in_text(const QRegularExpression& pattern,
                                     const QString& replacement) {
    QTextEdit* editor = loaded_editor();
    const Replaced replaced = replace_matches(text(), pattern, replacement);
    if (replaced.count == 0) {
        return 0;
    }
    const int position = editor->textCursor().position();
    QTextCursor cursor(editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(replaced.text);
    cursor.endEditBlock();
    cursor.setPosition(std::min(position, static_cast<int>(replaced.text.size())));
    editor->setTextCursor(cursor);
    return replaced.count;
}

void EditorSubWindow::closeEvent(QCloseEvent* event) {
    if (is_modified()) {
        write_autosave_now();
        const auto answer = ask_question(
            this, QStringLiteral("Hay cambios sin guardar en %1. ¿Guardar?").arg(file_name()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Yes) {
            save();
            // The error has been shown; closing now would leave the text only
            // in the autosave file.
            if (is_modified()) {
                event->ignore();
                return;
            }
        }
    }
    Q_EMIT request_close();
    event->accept();
}

// --- Find and replace ------------------------------------------------------

FindReplaceDialog* EditorSubWindow::ensure_find_dialog() {
    if (find_dialog_ == nullptr) {
        find_dialog_ = new FindReplaceDialog(this, editor_);
    }
    return find_dialog_;
}

void EditorSubWindow::open_find() {
    QTextEdit* editor = loaded_editor();
    FindReplaceDialog* dialog = ensure_find_dialog();
    const QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        dialog->set_find_text(cursor.selectedText());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// One dialog serves both, with both fields always shown.
void EditorSubWindow::open_replace() {
    open_find();
}

void EditorSubWindow::find_next() {
    QTextEdit* editor = loaded_editor();
    FindReplaceDialog* dialog = ensure_find_dialog();
    // While the dialog is open its find field rules, whatever is selected.
    const QTextCursor cursor = editor->textCursor();
    if (!dialog->isVisible() && cursor.hasSelection()) {
        dialog->set_find_text(cursor.selectedText());
    }
    dialog->find_next();
}

// --- Export ----------------------------------------------------------------

void EditorSubWindow::export_pdf() {
    if (!split_mode_ && tabs_->currentIndex() != preview_tab) {
        // Switching tabs renders the preview at once.
        tabs_->setCurrentIndex(preview_tab);
    }
    export_->export_pdf();
}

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
