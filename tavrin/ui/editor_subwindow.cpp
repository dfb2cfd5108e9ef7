#include "ui/editor_subwindow.h"

#include "services/background.h"
#include "services/document_text.h"
#include "services/file_paths.h"
#include "services/file_stamp.h"
#include "services/html_export.h"
#include "services/latest_job.h"
#include "services/markdown_renderer.h"
#include "services/outline.h"
#include "services/pending_file.h"
#include "services/print_layout.h"
#include "services/search_in_files.h"
#include "services/text_file.h"
#include "services/text_stats.h"
#include "ui/dialogs.h"
#include "ui/document/scroll_sync.h"
#include "ui/export_prompt.h"
#include "ui/find_replace_dialog.h"
#include "ui/markdown_highlighter.h"
#include "ui/markdown_text_edit.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace tavrin {

namespace {

constexpr int preview_tab = 1;
constexpr int watcher_rearm_ms = 200;
const QString app_title = QStringLiteral("Tavrin");

// notas.md -> notas.pdf beside it.
QString with_extension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

// Qt takes a line's direction from its first letter that has one, and looks
// for it again in every line below an edit at every keystroke: on a long
// document, half of what a keystroke costs. A text without a single
// right-to-left letter runs left to right throughout either way, so its
// document says so once.
void choose_text_direction(QTextDocument& document, bool right_to_left) {
    const Qt::LayoutDirection direction = right_to_left ? Qt::LayoutDirectionAuto : Qt::LeftToRight;
    QTextOption option = document.defaultTextOption();
    if (option.textDirection() != direction) {
        option.setTextDirection(direction);
        document.setDefaultTextOption(option);
    }
}

// Whether a text goes into the editor through a document made off the
// window's thread: a long one, and one with a line that is to show
// unwrapped, which must be marked so before the editor lays it out.
bool loads_in_background(const QString& text) {
    return text.size() >= background_load_chars || longest_line(text) >= max_wrapped_run;
}

} // namespace

const QString loading_placeholder_text = QStringLiteral("Abriendo el documento…");

struct EditorSubWindow::BackgroundLoad {
    // What goes in; text() gives it until it is there.
    const QString text;
    const bool modified;
    // Where the cursor goes once it is there, limited to the text.
    const int anchor;
    const int position;
    // Made on the loader's thread and moved to the window's thread before
    // it ends; read only once it has ended.
    QTextDocument* document = nullptr;
    MarkdownHighlighter* highlighter = nullptr;
};

EditorSubWindow::EditorSubWindow(const QString& file_path, QWidget* parent,
                                 const PreviewRendering& rendering, RecoveryQuestion recovery)
    : QWidget(parent)
    , file_path_(file_path)
    , theme_(settings_.load_preferences().theme())
    , preview_follows_theme_(settings_.load_preview_follows_theme())
    , stats_job_(std::make_unique<LatestJob>())
    , outline_job_(std::make_unique<LatestJob>()) {
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this,
            &EditorSubWindow::on_file_changed_on_disk);

    tabs_ = new QTabWidget;
    editor_ = new MarkdownTextEdit;
    scroll_sync_ = new ScrollSync(
        editor_->verticalScrollBar(), settings_.load_scroll_sync_enabled(),
        [this] { return preview_is_visible(); }, this);
    preview_ = PreviewPane::create(
        rendering, [this] { return document_base_url(); },
        [sync = scroll_sync_] { return sync->followed_ratio(); });
    connect(preview_.get(), &PreviewPane::link_followed, this, &EditorSubWindow::link_followed);
    connect(preview_.get(), &PreviewPane::page_in_place, scroll_sync_,
            &ScrollSync::follow_after_render);
    connect(scroll_sync_, &ScrollSync::move_preview, preview_.get(), &PreviewPane::follow);
    connect(scroll_sync_, &ScrollSync::release_preview, preview_.get(), &PreviewPane::let_go);
    // Before the text is loaded, so that loading colours every line.
    highlighter_ = new MarkdownHighlighter(editor_->document(), theme_);
    outline_ = new QTreeWidget;
    outline_->setHeaderHidden(true);
    connect(outline_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { on_outline_activated(item); });

    tabs_->addTab(editor_, QStringLiteral("Editor"));
    tabs_->addTab(preview(), QStringLiteral("Previsualización"));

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
    pos_label_ = new QLabel(QStringLiteral("Ln 1, Col 1"));
    stats_label_ = new QLabel(QStringLiteral("Palabras 0 | Caracteres 0"));
    auto* status_row = new QWidget;
    status_row->setObjectName(QStringLiteral("status_row"));
    auto* status_layout = new QHBoxLayout(status_row);
    status_layout->setContentsMargins(6, 2, 6, 2);
    status_layout->setSpacing(12);
    status_layout->addStretch(1);
    status_layout->addWidget(pos_label_);
    status_layout->addWidget(stats_label_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar_);
    layout->addWidget(splitter_, 1);
    layout->addWidget(status_row);

    auto single_shot = [this](int interval) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(interval);
        return timer;
    };
    render_timer_ = single_shot(250);
    render_timer_->setObjectName(QStringLiteral("render_timer"));
    connect(render_timer_, &QTimer::timeout, this, &EditorSubWindow::render_preview);
    outline_timer_ = single_shot(400);
    connect(outline_timer_, &QTimer::timeout, this, &EditorSubWindow::refresh_outline_later);
    autosave_timer_ = new QTimer(this);
    autosave_timer_->setObjectName(QStringLiteral("autosave_timer"));
    connect(autosave_timer_, &QTimer::timeout, this, &EditorSubWindow::autosave_if_needed);
    apply_runtime_settings();
    stats_timer_ = single_shot(250);
    connect(stats_timer_, &QTimer::timeout, this, &EditorSubWindow::update_stats_later);

    // Before the signals are connected, so that putting the text in starts
    // no timer.
    load_file(recovery == RecoveryQuestion::at_once);
    attach_watcher();

    connect(editor_, &QTextEdit::textChanged, this, &EditorSubWindow::on_text_changed);
    watch_text_direction();
    watch_modification();
    connect(editor_, &QTextEdit::cursorPositionChanged, this,
            &EditorSubWindow::update_cursor_label);
    connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, scroll_sync_,
            [this] { on_editor_scroll(); });
    // Through the preview: a change of tab as the sub-window goes, after
    // the preview, asks nothing of it.
    connect(tabs_, &QTabWidget::currentChanged, preview_.get(),
            [this] { render_preview_if_stale(); });

    update_cursor_label();
    // A document still on its way is counted and outlined when it arrives.
    if (!is_loading()) {
        update_stats();
        refresh_outline();
    }
}

EditorSubWindow::~EditorSubWindow() {
    // Exports still under way finish unreported; their temporary files go.
    if (exports_running_ > 0) {
        QGuiApplication::restoreOverrideCursor();
    }
    {
        // The web view leaves its tab as it goes, which changes the current
        // tab: that asks nothing of the preview being destroyed.
        const QSignalBlocker quiet(tabs_);
        preview_.reset();
    }
    // Destroying a QThread whose thread still runs ends the whole program.
    if (loader_ != nullptr) {
        loader_->wait();
        delete loader_;
        delete load_->document;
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
    return QUrl::fromLocalFile(canonical_path(QFileInfo(file_path_).absolutePath()) +
                               QLatin1Char('/'));
}

QString EditorSubWindow::file_name() const {
    return QFileInfo(file_path_).fileName();
}

bool EditorSubWindow::is_modified() const {
    if (load_ != nullptr) {
        return load_->modified;
    }
    return editor_->document()->isModified();
}

bool EditorSubWindow::is_loading() const {
    return loader_ != nullptr;
}

void EditorSubWindow::on_text_changed() {
    preview_->mark_stale();
    render_timer_->start();
    outline_timer_->start();
    stats_timer_->start();
    update_title();
}

void EditorSubWindow::update_title() {
    setWindowTitle(is_modified() ? file_name() + QStringLiteral(" *") : file_name());
}

void EditorSubWindow::update_cursor_label() {
    const QTextCursor cursor = editor_->textCursor();
    pos_label_->setText(QStringLiteral("Ln %1, Col %2")
                            .arg(cursor.blockNumber() + 1)
                            .arg(cursor.positionInBlock() + 1));
}

void EditorSubWindow::update_stats() {
    stats_job_->drop_pending();
    show_stats(count_text(editor_->toPlainText()));
}

void EditorSubWindow::update_stats_later() {
    count_later(editor_->toPlainText());
}

void EditorSubWindow::count_later(const QString& text) {
    // Counting a large document takes the window's thread for milliseconds;
    // only taking its text stays there.
    stats_job_->run<TextCounts>([text] { return count_text(text); },
                                [this](const TextCounts& counts) { show_stats(counts); });
}

void EditorSubWindow::show_stats(const TextCounts& counts) {
    stats_label_->setText(
        QStringLiteral("Palabras %1 | Caracteres %2").arg(counts.words).arg(counts.chars));
}

void EditorSubWindow::go_to_line() {
    finish_loading();
    const int current = editor_->textCursor().blockNumber() + 1;
    const int lines = std::max(1, editor_->document()->blockCount());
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
        split_view_->addWidget(preview());
        // The tab widget hid the page that was not current; a splitter keeps
        // hidden children hidden.
        editor_->show();
        preview()->show();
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
        on_editor_scroll();
    } else {
        split_share_.reset();
        tabs_->addTab(editor_, QStringLiteral("Editor"));
        tabs_->addTab(preview(), QStringLiteral("Previsualización"));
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
    finish_loading();
    line = std::max(1, line);
    col = std::max(1, col);
    length = std::max(0, length);
    const QTextBlock block = editor_->document()->findBlockByNumber(line - 1);
    if (!block.isValid()) {
        return;
    }
    const int target = block.position() + col - 1;
    QTextCursor cursor = editor_->textCursor();
    // A position past the end of the document is refused, and the cursor
    // stays where it was for that step.
    cursor.setPosition(target);
    if (length > 0) {
        cursor.setPosition(target + length, QTextCursor::KeepAnchor);
    }
    editor_->setTextCursor(cursor);
    tabs_->setCurrentIndex(0);
    editor_->setFocus();
}

bool EditorSubWindow::show_heading(const QString& anchor) {
    finish_loading();
    const std::optional<int> line = anchor_line(text(), anchor);
    if (!line) {
        return false;
    }
    const QTextBlock block = editor_->document()->findBlockByNumber(*line - 1);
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
    scroll_sync_->set_enabled(settings_.load_scroll_sync_enabled());
    const QSignalBlocker blocker(action_scroll_sync_);
    action_scroll_sync_->setChecked(scroll_sync_->enabled());
}

// --- Preview, scroll sync and outline -------------------------------------

bool EditorSubWindow::preview_is_visible() const {
    return split_mode_ || tabs_->currentIndex() == preview_tab;
}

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
    if (stats_timer_->isActive()) {
        stats_timer_->stop();
        count_later(current);
    }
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
    settings_.save_scroll_sync_enabled(enabled);
}

void EditorSubWindow::refresh_outline() {
    outline_job_->drop_pending();
    show_outline(parse_headings(editor_->toPlainText()));
}

void EditorSubWindow::refresh_outline_later() {
    find_headings_later(editor_->toPlainText());
}

void EditorSubWindow::find_headings_later(const QString& text) {
    // Finding the headings of a large document takes the window's thread for
    // milliseconds; the tree is made there from what they are.
    outline_job_->run<std::vector<Heading>>(
        [text] { return parse_headings(text); },
        [this](const std::vector<Heading>& headings) { show_outline(headings); });
}

void EditorSubWindow::show_outline(const std::vector<Heading>& headings) {
    // Rebuilding the tree of a long document's thousands of headings froze
    // the window at every pause in typing, though typing in a paragraph
    // changes none of them.
    if (outline_built_ && headings == outline_headings_) {
        return;
    }
    outline_headings_ = std::vector<Heading>(headings);
    outline_built_ = true;
    outline_->setUpdatesEnabled(false);
    outline_->clear();
    std::vector<std::pair<int, QTreeWidgetItem*>> stack;
    for (const Heading& heading : outline_headings_) {
        auto* item = new QTreeWidgetItem(QStringList{heading.title});
        item->setData(0, Qt::UserRole, QVariantList{heading.line, heading.level});
        while (!stack.empty() && stack.back().first >= heading.level) {
            stack.pop_back();
        }
        if (stack.empty()) {
            outline_->addTopLevelItem(item);
        } else {
            stack.back().second->addChild(item);
        }
        stack.emplace_back(heading.level, item);
    }
    outline_->expandAll();
    outline_->setUpdatesEnabled(true);
}

void EditorSubWindow::on_outline_activated(QTreeWidgetItem* item) {
    const QVariantList data = item ? item->data(0, Qt::UserRole).toList() : QVariantList();
    if (data.size() != 2) {
        return;
    }
    select_at(data[0].toInt(), 1, 0);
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
    // Refused before the text goes in: the text widget would freeze the
    // window for minutes over a giant file or laying out a giant line.
    if (const QString refusal = editor_size_refusal(QFileInfo(file_path_).size());
        !refusal.isEmpty()) {
        throw FileError(QStringLiteral("El archivo %1").arg(refusal).toStdString());
    }
    const QByteArray bytes = read_binary_file(file_path_);
    const QString disk_text = decode_text(bytes);
    disk_stamp_ = stamp_of_bytes(bytes);
    if (const QString refusal = editor_refusal(disk_text); !refusal.isEmpty()) {
        throw FileError(QStringLiteral("El archivo %1").arg(refusal).toStdString());
    }
    std::optional<QString> saved = autosave_.read_autosave(file_path_);
    if (saved && (!editor_refusal(*saved).isEmpty() || *saved == disk_text)) {
        saved.reset();
    }
    bool restored = false;
    if (saved) {
        if (ask_recovery) {
            restored = ask_to_recover(std::nullopt);
        } else {
            recovery_pending_ = true;
        }
    }
    const QString& text = restored ? *saved : disk_text;
    if (loads_in_background(text)) {
        load_in_background(text, restored, 0, 0);
    } else {
        choose_text_direction(*editor_->document(), has_right_to_left(text));
        editor_->setPlainText(text);
        editor_->document()->setModified(restored);
    }
    render_preview();
    update_title();
}

void EditorSubWindow::load_in_background(const QString& text, bool modified, int anchor,
                                         int position) {
    load_ = std::make_shared<BackgroundLoad>(BackgroundLoad{text, modified, anchor, position});
    editor_->setReadOnly(true);
    editor_->setPlaceholderText(loading_placeholder_text);
    QThread* window_thread = thread();
    const QString theme = theme_;
    loader_ = QThread::create([load = load_, font = editor_->font(), theme, window_thread] {
        // Made as the editor makes its own: its font, no page size (no layout
        // work until the editor gives it its width), and a layout, without
        // which a document tells its highlighter nothing. The highlighter is
        // there before the text, which is coloured as it goes in.
        auto* document = new QTextDocument;
        document->setDefaultFont(font);
        document->setPageSize(QSizeF(0, 0));
        choose_text_direction(*document, has_right_to_left(load->text));
        document->documentLayout();
        load->highlighter = new MarkdownHighlighter(document, theme);
        document->setPlainText(load->text);
        // Marked before the editor lays a line out; no undo step of its own.
        unwrap_unbreakable_lines(*document, 0, document->characterCount() - 1);
        document->clearUndoRedoStacks();
        document->moveToThread(window_thread);
        load->document = document;
    });
    connect(loader_, &QThread::finished, this, &EditorSubWindow::finish_loading);
    loader_->start();
}

bool EditorSubWindow::ask_to_recover(const std::optional<QString>& workspace_root) {
    const QDateTime copy_time =
        QFileInfo(autosave_.autosave_path_for(file_path_)).lastModified();
    const QMessageBox::StandardButton answer = dialogs().message(
        this, {MessageKind::question, app_title,
               QStringLiteral("Se encontró una versión de autoguardado diferente para este "
                              "archivo. ¿Recuperarla?"),
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard, QMessageBox::NoButton,
               {{QMessageBox::Discard, QStringLiteral("Descartar copia")}},
               recovery_details(file_path_, workspace_root, copy_time,
                                QDateTime::currentDateTime())});
    if (answer == QMessageBox::Discard) {
        autosave_.clear_autosave(file_path_);
    }
    return answer == QMessageBox::Yes;
}

void EditorSubWindow::offer_recovery(const std::optional<QString>& workspace_root) {
    if (!std::exchange(recovery_pending_, false)) {
        return;
    }
    const std::optional<QString> saved = autosave_.read_autosave(file_path_);
    if (!saved || !ask_to_recover(workspace_root)) {
        return;
    }
    finish_loading();
    if (loads_in_background(*saved)) {
        load_in_background(*saved, true, 0, 0);
        render_preview();
        update_title();
        return;
    }
    choose_text_direction(*editor_->document(), has_right_to_left(*saved));
    editor_->setPlainText(*saved);
    editor_->document()->setModified(true);
    update_title();
}

void EditorSubWindow::watch_modification() {
    // Undo that brings the text back to what the file holds leaves nothing
    // unsaved: a copy kept then would be offered back at the next start, and
    // accepting it would put the undone text over the file.
    connect(editor_->document(), &QTextDocument::modificationChanged, this,
            [this](bool modified) {
                if (!modified) {
                    autosave_.clear_autosave(file_path_);
                }
            });
}

void EditorSubWindow::finish_loading() {
    if (loader_ == nullptr) {
        return;
    }
    loader_->wait();
    // Its own notice of the end may still be on its way here.
    loader_->deleteLater();
    loader_ = nullptr;
    const std::shared_ptr<BackgroundLoad> load = std::exchange(load_, nullptr);
    QTextDocument* document = load->document;
    document->setParent(editor_);
    document->documentLayout()->setPaintDevice(editor_->viewport());
    // The editor deletes the document it made itself, and the highlighter
    // with it, but not one that an earlier load gave it.
    QTextDocument* previous = editor_->document();
    const bool given = previous->parent() == editor_;
    {
        // The text goes in as at construction, without the signals of an
        // edit.
        const QSignalBlocker blocker(editor_);
        editor_->setDocument(document);
    }
    if (given) {
        delete previous;
    }
    highlighter_ = load->highlighter;
    // The theme may have changed while the text was on its way.
    highlighter_->set_theme(theme_);
    watch_text_direction();
    document->setModified(load->modified);
    watch_modification();
    QTextCursor cursor(document);
    const int end = document->characterCount() - 1;
    cursor.setPosition(std::clamp(load->anchor, 0, end));
    cursor.setPosition(std::clamp(load->position, 0, end), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    editor_->setReadOnly(false);
    editor_->setPlaceholderText(QString());
    update_title();
    update_cursor_label();
    // The text is at hand: taking the document's own would cost the window
    // a copy of it.
    count_later(load->text);
    find_headings_later(load->text);
}

void EditorSubWindow::watch_text_direction() {
    QTextDocument* document = editor_->document();
    connect(
        document, &QTextDocument::contentsChange, this, [this, document](int from, int, int added) {
            if (added <= 0 || document->defaultTextOption().textDirection() != Qt::LeftToRight) {
                return;
            }
            QTextCursor cursor(document);
            cursor.setPosition(from);
            cursor.setPosition(std::min(from + added, document->characterCount() - 1),
                               QTextCursor::KeepAnchor);
            if (!has_right_to_left(cursor.selectedText())) {
                return;
            }
            // Not from inside the change, which the layout has yet to hear of.
            QMetaObject::invokeMethod(
                this,
                [document = QPointer<QTextDocument>(document)] {
                    if (document != nullptr) {
                        choose_text_direction(*document, true);
                    }
                },
                Qt::QueuedConnection);
        });
}

void EditorSubWindow::attach_watcher() {
    const QStringList watched = watcher_->files();
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    if (!settings_.load_auto_reload_enabled()) {
        return;
    }
    watcher_->addPath(file_path_);
}

void EditorSubWindow::rearm_watcher() {
    QTimer::singleShot(watcher_rearm_ms, this, &EditorSubWindow::rearm_and_look);
}

void EditorSubWindow::rearm_and_look() {
    // A large text still being made into the document is not waited for:
    // only a change found needs it.
    attach_watcher();
    if (settings_.load_auto_reload_enabled() && !taking_outside_change_) {
        look_at_disk();
    }
}

void EditorSubWindow::on_file_changed_on_disk(const QString& path) {
    if (!settings_.load_auto_reload_enabled() || taking_outside_change_) {
        return;
    }
    if (path != file_path_) {
        rearm_watcher();
        return;
    }
    // The notice of our own save, or of a change that left the bytes as they
    // were, changes nothing; the watch may have ended with it all the same.
    if (!look_at_disk()) {
        rearm_watcher();
    }
}

bool EditorSubWindow::look_at_disk() {
    switch (compare_with_file(disk_stamp_, file_path_)) {
    case FileChange::unchanged:
        return false;
    case FileChange::missing:
        // Some programs save by deleting the file and writing it anew: only a
        // file still missing a moment later counts as gone.
        QTimer::singleShot(watcher_rearm_ms, this,
                           [this, path = file_path_] { check_file_still_there(path); });
        return true;
    case FileChange::changed:
        take_outside_change();
        return true;
    }
    return false;
}

void EditorSubWindow::take_outside_change() {
    finish_loading();
    // Every path out re-arms, and the look that follows takes in whatever
    // changed meanwhile.
    taking_outside_change_ = true;
    const auto done = qScopeGuard([this] {
        taking_outside_change_ = false;
        rearm_watcher();
    });
    if (is_modified() &&
        ask_question(this,
                     QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en "
                                    "el editor. ¿Recargar y perder cambios locales?"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        // The answer covers every change made while the question was open.
        disk_stamp_ = stamp_of_file(file_path_, max_editor_bytes);
        return;
    }
    QString text;
    QString refused; // why the editor will not take the new contents
    // Left unmodified, the editor's text would be saved over the file
    // without a word, or lost at closing.
    const auto keep_text = [this](const QString& warning) {
        editor_->document()->setModified(true);
        update_title();
        show_warning(this, warning);
    };
    if (const QString refusal = editor_size_refusal(QFileInfo(file_path_).size());
        !refusal.isEmpty()) {
        disk_stamp_ = stamp_of_unread(file_path_);
        refused = refusal;
    } else {
        QByteArray bytes;
        try {
            bytes = read_binary_file(file_path_);
        } catch (const FileError& error) {
            // Not a question of its text: a folder in its place, say.
            disk_stamp_ = stamp_of_unread(file_path_);
            keep_text(QStringLiteral("El archivo cambió en disco y ya no se puede leer:\n%1\n\n%2"
                                     "\n\nEl editor conserva su texto, marcado como no guardado.")
                          .arg(file_path_, QString::fromStdString(error.what())));
            return;
        }
        disk_stamp_ = stamp_of_bytes(bytes);
        try {
            text = decode_text(bytes);
        } catch (const FileError& error) {
            keep_text(QStringLiteral("El archivo cambió en disco y ya no se puede leer como "
                                     "texto UTF-8:\n%1\n\n%2\n\nEl editor conserva su texto, "
                                     "marcado como no guardado. Si lo guardas, el contenido "
                                     "actual del archivo quedará en la copia .bak.")
                          .arg(file_path_, QString::fromStdString(error.what())));
            return;
        }
        refused = editor_refusal(text);
    }
    if (!refused.isEmpty()) {
        keep_text(QStringLiteral("El archivo cambió en disco y ya no se puede abrir:\n%1"
                                 "\n\nEl archivo %2\n\nEl editor conserva su texto, "
                                 "marcado como no guardado.")
                      .arg(file_path_, refused));
        return;
    }
    // Unchanged text (bytes that differ only in their line ends, say) is left
    // alone, so the cursor and the undo history stay.
    if (is_modified() || text != this->text()) {
        const QTextCursor old = editor_->textCursor();
        const int anchor = old.anchor();
        const int position = old.position();
        if (loads_in_background(text)) {
            // The old text stays in sight, read-only, until the new one is
            // there.
            load_in_background(text, false, anchor, position);
        } else {
            {
                const QSignalBlocker blocker(editor_);
                choose_text_direction(*editor_->document(), has_right_to_left(text));
                editor_->setPlainText(text);
                editor_->document()->setModified(false);
            }
            QTextCursor cursor(editor_->document());
            const int end = static_cast<int>(text.size());
            cursor.setPosition(std::min(anchor, end));
            cursor.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
            editor_->setTextCursor(cursor);
        }
    }
    render_preview();
    if (!is_loading()) {
        refresh_outline();
        update_stats();
    }
    update_title();
}

void EditorSubWindow::check_file_still_there(const QString& path) {
    finish_loading();
    if (path != file_path_) {
        return;
    }
    if (QFileInfo::exists(file_path_)) {
        attach_watcher();
        on_file_changed_on_disk(file_path_);
        return;
    }
    mark_gone_from_disk();
}

void EditorSubWindow::mark_gone_from_disk() {
    finish_loading();
    // Deleted or renamed outside: the text now lives only in the editor, so
    // closing must ask, and autosave keeps a copy.
    editor_->document()->setModified(true);
    update_title();
    show_status(QStringLiteral("%1 ya no existe en disco: su texto sigue en el editor, sin "
                               "guardar.")
                    .arg(file_path_));
}

void EditorSubWindow::show_status(const QString& message) {
    if (auto* main = qobject_cast<QMainWindow*>(window())) {
        main->statusBar()->showMessage(message);
    }
}

void EditorSubWindow::save() {
    save_to(file_path_);
}

void EditorSubWindow::save_to(const QString& path) {
    finish_loading();
    const QString backup_path = path + QStringLiteral(".bak");
    std::optional<QString> backup_error;
    std::optional<QByteArray> written;
    try {
        const bool existed = QFileInfo(path).isFile();
        // The backup is made once the new text is complete on disk, just
        // before it replaces the file: on a nearly full disk the document
        // takes its room first, and the backup, best effort, goes without.
        // The backup copies the old bytes, whatever they are, with the
        // document's own permissions.
        const auto make_backup = [&] {
            if (!existed) {
                return;
            }
            try {
                write_binary_file(backup_path, read_binary_file(path),
                                  WriteOptions{.permissions = copy_permissions_for(path)});
            } catch (const FileError& error) {
                backup_error = QString::fromStdString(error.what());
            }
        };
        const QByteArray bytes = encode_text(text());
        write_binary_file(path, bytes, WriteOptions{.before_commit = make_backup});
        written = bytes;
    } catch (const std::exception& error) {
        show_critical(this, QStringLiteral("No se pudo guardar:\n%1\n\n%2")
                                .arg(path, QString::fromStdString(error.what())));
    }
    if (written) {
        // The path and what was written go together, before a box's event
        // loop can weigh a notice about one against the other.
        if (path != file_path_) {
            // The text of a document whose file is gone now lives under the
            // new name; its old copy would be offered again at the next start.
            if (!QFileInfo::exists(file_path_)) {
                autosave_.clear_autosave(file_path_);
            }
            file_path_ = path;
            attach_watcher();
            Q_EMIT file_path_changed(file_path_);
        }
        disk_stamp_ = stamp_of_bytes(*written);
        editor_->document()->setModified(false);
        autosave_.clear_autosave(path);
        update_title();
    }
    if (written && backup_error) {
        show_warning(this, QStringLiteral("Se guardó el documento, pero no se pudo crear la copia "
                                          "de seguridad:\n%1\n\n%2")
                               .arg(backup_path, *backup_error));
    }
    rearm_watcher();
}

void EditorSubWindow::save_as() {
    const QString path = dialogs().file_name(
        this, {FileDialogMode::save_file, QStringLiteral("Guardar como"), file_path_,
               QStringLiteral("Markdown (*.md *.markdown);;Todos (*.*)")});
    if (path.isEmpty()) {
        return;
    }
    save_to(path);
}

void EditorSubWindow::set_file_path(const QString& file_path) {
    if (file_path == file_path_) {
        return;
    }
    if (is_modified()) {
        // The unsaved text follows the document to its new name.
        autosave_.clear_autosave(file_path_);
        file_path_ = file_path;
        write_autosave_now();
    } else {
        file_path_ = file_path;
    }
    attach_watcher();
    update_title();
}

void EditorSubWindow::apply_runtime_settings() {
    const AutosaveSettings autosave = settings_.load_autosave_settings();
    autosave_timer_->setInterval(autosave.interval_ms);
    if (autosave.enabled) {
        autosave_timer_->start();
    } else {
        autosave_timer_->stop();
    }
}

void EditorSubWindow::autosave_if_needed() {
    if (!settings_.load_autosave_settings().enabled) {
        return;
    }
    write_autosave_now();
}

bool EditorSubWindow::write_autosave_now() {
    if (!is_modified()) {
        return true;
    }
    try {
        autosave_.write_autosave(file_path_, text());
    } catch (const FileError& error) {
        // The next tick tries again; the user hears of it once, not at every
        // tick, and not only when quitting asks.
        if (!std::exchange(autosave_failing_, true)) {
            show_status(QStringLiteral("No se pudo escribir la copia de autoguardado de %1: %2")
                            .arg(QDir::toNativeSeparators(file_path_),
                                 QString::fromStdString(error.what())));
        }
        return false;
    }
    autosave_failing_ = false;
    return true;
}

QString EditorSubWindow::text() const {
    if (load_ != nullptr) {
        return load_->text;
    }
    return document_text(*editor_->document());
}

int EditorSubWindow::replace_in_text(const QRegularExpression& pattern,
                                     const QString& replacement) {
    finish_loading();
    const Replaced replaced = replace_matches(text(), pattern, replacement);
    if (replaced.count == 0) {
        return 0;
    }
    const int position = editor_->textCursor().position();
    QTextCursor cursor(editor_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(replaced.text);
    cursor.endEditBlock();
    cursor.setPosition(std::min(position, static_cast<int>(replaced.text.size())));
    editor_->setTextCursor(cursor);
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
    finish_loading();
    FindReplaceDialog* dialog = ensure_find_dialog();
    const QTextCursor cursor = editor_->textCursor();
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
    finish_loading();
    FindReplaceDialog* dialog = ensure_find_dialog();
    // While the dialog is open its find field rules, whatever is selected.
    const QTextCursor cursor = editor_->textCursor();
    if (!dialog->isVisible() && cursor.hasSelection()) {
        dialog->set_find_text(cursor.selectedText());
    }
    dialog->find_next();
}

// --- Export ----------------------------------------------------------------

struct EditorSubWindow::ExportRun {
    QString page;
    std::optional<QString> error;
};

void EditorSubWindow::run_export(std::function<void(ExportRun&)> work,
                                 std::function<void(const ExportRun&)> done) {
    auto run = std::make_shared<ExportRun>();
    export_started();
    run_in_background(
        this,
        [run, work = std::move(work)] {
            try {
                work(*run);
            } catch (const std::exception& error) {
                run->error = QString::fromUtf8(error.what());
            }
        },
        [this, run, done = std::move(done)] {
            export_ended();
            done(*run);
        });
}

// A busy pointer while any export of this document runs; the window still
// answers.
void EditorSubWindow::export_started() {
    if (exports_running_++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
}

void EditorSubWindow::export_ended() {
    if (--exports_running_ == 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void EditorSubWindow::export_pdf() {
    if (!split_mode_ && tabs_->currentIndex() != preview_tab) {
        // Switching tabs renders the preview at once.
        tabs_->setCurrentIndex(preview_tab);
    }
    const QString path = dialogs().file_name(
        this, {FileDialogMode::save_file, QStringLiteral("Exportar a PDF"),
               with_extension(file_path_, QStringLiteral("pdf")), QStringLiteral("PDF (*.pdf)")});
    if (path.isEmpty()) {
        return;
    }
    const auto report = [this](const QString& error) {
        show_critical(this, QStringLiteral("No se pudo exportar a PDF:\n") + error);
    };
    try {
        const PdfMargins margins = settings_.load_pdf_margins_mm();
        const bool web = prints_with_webengine(settings_.load_pdf_engine());
        const bool typeset = web && settings_.load_pdf_typeset_scripts();
        const QString theme = settings_.load_pdf_theme();
        const PdfStructure structure = settings_.load_pdf_structure();
        const PdfHeaderFooter header_footer = settings_.load_pdf_header_footer();
        const QString title = file_name();
        const QString date = export_date_text(QDateTime::currentDateTime());
        const QString document_path = QDir::toNativeSeparators(file_path_);
        const QString cover = export_cover(structure.include_cover_file, date);
        const bool with_toc = structure.include_toc_file;

        // A large document takes seconds to render and seconds more to lay
        // out and paint: both run on worker threads, the painting into a
        // temporary file that replaces the target once complete.
        const auto print_natively = [=, this, pdf = pdf_,
                                     folder = QFileInfo(file_path_).absolutePath()](
                                        const QString& content) {
            auto pending = std::make_shared<PendingFile>(path);
            run_export(
                [=](ExportRun&) {
                    pdf.paint_pdf({wrap_pdf_html(content, margins, theme, QString()), path, folder,
                                   header_footer.page_numbers, margins,
                                   header_footer.header_enabled, header_footer.footer_enabled,
                                   header_footer.header_left, header_footer.header_right,
                                   header_footer.footer_left, header_footer.footer_right, title,
                                   date, document_path},
                                  pending->path());
                },
                [this, pending, report](const ExportRun& run) {
                    if (run.error) {
                        report(*run.error);
                        return;
                    }
                    try {
                        pending->commit();
                    } catch (const std::exception& error) {
                        report(QString::fromUtf8(error.what()));
                        return;
                    }
                    post_export_open(this, pending->target_path(), QStringLiteral("PDF generado"));
                });
        };

        run_export(
            [text = text(), cover, with_toc](ExportRun& run) {
                const RenderResult result = MarkdownRenderer().render_html(text);
                run.page = document_export_content(cover, with_toc ? result.toc_html : QString(),
                                                   extract_body_html(result.html), true);
            },
            [=, this](const ExportRun& run) {
                if (run.error) {
                    report(*run.error);
                    return;
                }
                try {
                    if (web) {
                        // The header and footer are stamped onto the printed
                        // pages, in room that the margins keep for them.
                        QString page = wrap_pdf_html(
                            run.page, margins_with_bands(margins, header_footer), theme, QString());
                        if (typeset) {
                            page = with_page_libraries(page, asset_urls(), theme);
                        }
                        if (export_pdf_webengine(
                                page, path, typeset,
                                PageBands{margins, header_footer, title, date, document_path})) {
                            return;
                        }
                    }
                    print_natively(run.page);
                } catch (const std::exception& error) {
                    report(QString::fromUtf8(error.what()));
                }
            });
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    }
}

bool EditorSubWindow::export_pdf_webengine(const QString& html, const QString& output_path,
                                           bool wait_for_scripts, const PageBands& bands) {
    // Relative references (images) resolve beside the document.
    const QUrl base = document_base_url();
    // Each export keeps its own page until it has reported, so a second
    // export started meanwhile leaves the first one alone.
    WebPdfJob* job = WebPdfJob::start(html, base, output_path, wait_for_scripts, this, bands);
    if (job == nullptr) {
        return false;
    }
    export_started();
    // Queued: the prompt runs its own event loop, which should not run inside
    // the web engine's notification.
    connect(
        job, &WebPdfJob::finished, this,
        [this](WebPdfJob::Outcome outcome, const QString& path, const QString& reason) {
            export_ended();
            if (outcome == WebPdfJob::Outcome::printed) {
                post_export_open(this, path, QStringLiteral("PDF generado"));
                return;
            }
            show_critical(this, WebPdfJob::failure_text(outcome, path, reason));
        },
        Qt::QueuedConnection);
    return true;
}

void EditorSubWindow::set_workspace_lookup(std::function<std::optional<QString>()> lookup) {
    workspace_lookup_ = std::move(lookup);
}

QString EditorSubWindow::export_cover(bool wanted, const QString& date) const {
    if (!wanted) {
        return {};
    }
    const std::optional<QString> root = workspace_lookup_ ? workspace_lookup_() : std::nullopt;
    return make_cover_html(cover_title(file_path_), cover_folder(file_path_, root), date);
}

std::function<QString()> EditorSubWindow::html_page_maker() {
    const QString theme = settings_.load_pdf_theme();
    const PdfStructure structure = settings_.load_pdf_structure();
    const QString cover =
        export_cover(structure.include_cover_file, export_date_text(QDateTime::currentDateTime()));
    // The page head, with the PDF theme's styles and the page libraries, goes
    // out as it is.
    // The page is opened elsewhere: the libraries come from the CDN and the
    // pictures go into the page.
    return [text = text(), theme, cover, with_toc = structure.include_toc_file,
            folder = QFileInfo(file_path_).absolutePath()] {
        const RenderResult result = MarkdownRenderer().render_html(text, theme, cdn_asset_urls());
        const QString body = document_export_content(cover, with_toc ? result.toc_html : QString(),
                                                     extract_body_html(result.html), false);
        return embed_local_pictures(replace_body_html(result.html, body), folder);
    };
}

void EditorSubWindow::export_html() {
    const QString path =
        dialogs().file_name(this, {FileDialogMode::save_file, QStringLiteral("Exportar HTML"),
                                   with_extension(file_path_, QStringLiteral("html")),
                                   QStringLiteral("HTML (*.html)")});
    if (path.isEmpty()) {
        return;
    }
    run_export(
        [make_page = html_page_maker(), path](ExportRun&) { write_text_file(path, make_page()); },
        [this, path](const ExportRun& run) {
            if (run.error) {
                show_critical(this, QStringLiteral("No se pudo exportar a HTML:\n") + *run.error);
                return;
            }
            post_export_open(this, path, QStringLiteral("HTML generado"));
        });
}

void EditorSubWindow::copy_html() {
    run_export([make_page = html_page_maker()](ExportRun& run) { run.page = make_page(); },
               [this](const ExportRun& run) {
                   if (run.error) {
                       show_warning(this, QStringLiteral("No se pudo copiar el HTML."));
                       return;
                   }
                   auto* data = new QMimeData;
                   data->setHtml(run.page);
                   data->setText(run.page);
                   QApplication::clipboard()->setMimeData(data);
                   show_information(this, QStringLiteral("HTML copiado al portapapeles."));
               });
}

} // namespace tavrin
