#pragma once

#include "services/autosave.h"
#include "services/file_stamp.h"
#include "services/markdown_renderer.h"
#include "services/outline.h"
#include "services/pdf_exporter.h"
#include "services/settings.h"
#include "ui/document/preview_pane.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QUrl;
class QFileSystemWatcher;
class QRegularExpression;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QTextDocument;
class QThread;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavrin {

class FindReplaceDialog;
class MarkdownHighlighter;
class ScrollSync;
class WebPreview;
class LatestJob;
struct Heading;
struct TextCounts;

// From this many characters on, an opened file's text is made into the
// editor's document, coloured, off the window's thread: for a few megabytes
// that takes seconds, which the window would otherwise spend frozen. So is a
// text with a line that the editor shows unwrapped (shown_unwrapped), which
// is marked so there before the editor lays it out.
inline constexpr qsizetype background_load_chars = 256 * 1024;

// What the empty editor says while a large file's text is on its way.
extern const QString loading_placeholder_text;

// One open Markdown document: its editor, preview and outline, its toolbar
// and read-outs, and its way to and from the disk (load with recovery, save
// with backup, watching, autosave).
class EditorSubWindow : public QWidget {
    Q_OBJECT

public:
    // When to ask whether to recover an autosaved copy that differs from the
    // file: while constructing, or when offer_recovery() is called, once the
    // sub-window is shown and the user can see which document is meant.
    enum class RecoveryQuestion { at_once, later };

    // Loads the file; throws FileError when it cannot be read as UTF-8 text
    // or the autosave folder cannot be made.
    explicit EditorSubWindow(const QString& file_path, QWidget* parent = nullptr,
                             const PreviewRendering& rendering = {},
                             RecoveryQuestion recovery = RecoveryQuestion::at_once);
    ~EditorSubWindow() override;

    const QString& file_path() const { return file_path_; }
    // Asks about the autosaved copy held back at construction, if any; the
    // question names the document, its folder within workspace_root and the
    // copy's time. "Descartar copia" deletes the copy.
    void offer_recovery(const std::optional<QString>& workspace_root);
    // Where the workspace is when an export runs: its cover names the
    // document's folder within it.
    void set_workspace_lookup(std::function<std::optional<QString>()> lookup);
    // Follows a rename made elsewhere: later saves, watching, autosave and the
    // title use the new path.
    void set_file_path(const QString& file_path);
    // The file was deleted elsewhere: its text now lives only in the editor,
    // marked unsaved, and the window's status bar says so.
    void mark_gone_from_disk();

    // Reports its own failure; afterwards is_modified() is false exactly when
    // the document was written.
    void save();
    // A failed write leaves the document on its old path.
    void save_as();
    bool is_modified() const;
    void select_at(int line, int col, int length);
    // Selects the heading whose anchor in the rendered page is `anchor`
    // (percent-encoded or not) and scrolls it to the top; false, leaving the
    // cursor alone, when no heading has it.
    bool show_heading(const QString& anchor);
    void apply_preferences();
    // Follows the application theme and the preview's theme setting as they
    // are stored now: the editor's colours, and the preview's page from its
    // next render on.
    void apply_look();
    // Writes the text to the autosave file if the document is modified,
    // whatever the autosave setting. False when a modified document's text
    // could not be written there.
    bool write_autosave_now();
    // The document's characters exactly as they are saved.
    QString text() const;
    // True while a large file's text is still being made into the editor's
    // document: the editor is empty and read-only meanwhile. Every operation
    // here that needs the document waits for it; editor() does not.
    bool is_loading() const;
    // Replaces every match in the editor's text as one undo step, leaving the
    // file alone; the number of replacements.
    int replace_in_text(const QRegularExpression& pattern, const QString& replacement);

    void go_to_line();
    void toggle_wrap(bool enabled);
    void toggle_outline(bool enabled);
    void toggle_split_view(bool enabled);
    // The editor's share of the split view's width, from 0 to 1; 0.5 while
    // the split view is off.
    double split_ratio() const;
    // Gives the editor that share of the split view, when it is on, and
    // keeps it as the view's width changes until the user moves the handle.
    void set_split_ratio(double editor_share);
    void open_find();
    void open_replace();
    void find_next();
    void export_pdf();
    void export_html();
    void copy_html();

    QTextEdit* editor() const { return editor_; }
    QWidget* preview() const { return preview_->widget(); }
    QTreeWidget* outline() const { return outline_; }
    QTabWidget* tabs() const { return tabs_; }
    QStackedWidget* stack() const { return stack_; }
    QLabel* position_label() const { return pos_label_; }
    QLabel* stats_label() const { return stats_label_; }
    bool split_mode() const { return split_mode_; }
    // The web view's page, with the web engine; nullptr without it.
    WebPreview* web_preview() const { return preview_->web_preview(); }

Q_SIGNALS:
    void request_close();
    // "Guardar como…" gave the document a new path, as the dialog returned it.
    void file_path_changed(const QString& file_path);
    // The user followed a link of the preview; the preview stays as it is.
    void link_followed(const QUrl& url);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_actions();
    void on_text_changed();
    void update_title();
    void update_cursor_label();
    void update_stats();
    void update_stats_later();
    void count_later(const QString& text);
    void show_stats(const TextCounts& counts);

    bool preview_is_visible() const;
    void render_preview();
    // Renders only when the preview was last given an older text than the
    // editor's: after an edit, a new document or a failed render.
    void render_preview_if_stale();
    void on_editor_scroll();
    void sync_preview_scroll();
    void set_scroll_sync(bool enabled);
    void refresh_outline();
    void refresh_outline_later();
    void find_headings_later(const QString& text);
    void show_outline(const std::vector<Heading>& headings);
    void on_outline_activated(QTreeWidgetItem* item);
    // Scrolls the editor so that the cursor's line stands at its top.
    void scroll_cursor_to_top();
    // The theme the preview's page takes.
    QString preview_theme() const;

    void load_file(bool ask_recovery);
    // True when the user chose to recover the copy.
    bool ask_to_recover(const std::optional<QString>& workspace_root);
    void watch_modification();
    // Writes the text to path, reporting a failure. The document takes the
    // path only once its text is there: after a failed write the old file is
    // still the one it belongs to.
    void save_to(const QString& path);
    // Builds the document for a large text on a thread of its own.
    // The cursor then goes to anchor and position, as far as the text reaches.
    void load_in_background(const QString& text, bool modified, int anchor, int position);
    // Waits for a background load, if one runs, and puts its document in the
    // editor.
    void finish_loading();
    // Keeps the editor's document told that it reads left to right only for
    // as long as no right-to-left letter comes in.
    void watch_text_direction();
    void attach_watcher();
    // Attaches the watcher a moment from now and then looks at the file,
    // for what changed while nothing watched it.
    void rearm_watcher();
    void rearm_and_look();
    void on_file_changed_on_disk(const QString& path);
    // Acts on a file that no longer holds what the editor last read or wrote.
    // False when it holds just that, and nothing was done.
    bool look_at_disk();
    void take_outside_change();
    void check_file_still_there(const QString& path);
    void show_status(const QString& message);
    void autosave_if_needed();
    void apply_runtime_settings();
    QString file_name() const;
    // The document's folder, where relative links and images resolve.
    QUrl document_base_url() const;
    FindReplaceDialog* ensure_find_dialog();

    // What one export carries from its worker thread back to this one.
    struct ExportRun;
    // Runs work on a thread of its own, keeping what it throws as the run's
    // error, then done here, unless this sub-window is gone by then.
    void run_export(std::function<void(ExportRun&)> work,
                    std::function<void(const ExportRun&)> done);
    void export_started();
    void export_ended();
    // Makes, on any thread, the export page of the document as an HTML file
    // or the clipboard has it: the rendered page in the PDF theme, with cover
    // and index, from the text and settings as they are now.
    std::function<QString()> html_page_maker();
    // False when the web engine cannot start a print after all.
    bool export_pdf_webengine(const QString& html, const QString& output_path,
                              bool wait_for_scripts, const PageBands& bands);
    // The cover of an export as the settings ask for it now; empty for none.
    QString export_cover(bool wanted, const QString& date) const;

    QString file_path_;
    std::function<std::optional<QString>()> workspace_lookup_;
    bool recovery_pending_ = false;
    PdfExporter pdf_;
    AutosaveService autosave_;
    SettingsService settings_;
    // The application theme and whether the preview follows it, as last
    // read from the settings.
    QString theme_;
    bool preview_follows_theme_ = true;
    QFileSystemWatcher* watcher_ = nullptr;
    // What the editor last read from or wrote to file_path_: a notice, or a
    // look after re-arming, that finds the file so is of no outside change.
    FileStamp disk_stamp_;
    // An outside change is being taken in, maybe behind an open question:
    // later notices wait for the look that follows it instead of stacking
    // questions.
    bool taking_outside_change_ = false;
    // The last autosave of this document failed, and the status bar said so.
    bool autosave_failing_ = false;
    // Exports under way, each holding the busy pointer.
    int exports_running_ = 0;

    QTabWidget* tabs_ = nullptr;
    QTextEdit* editor_ = nullptr;
    // The preview's view and render; gone first, while the rest is whole.
    std::unique_ptr<PreviewPane> preview_;
    MarkdownHighlighter* highlighter_ = nullptr;
    FindReplaceDialog* find_dialog_ = nullptr; // made on first use
    QTreeWidget* outline_ = nullptr;
    QSplitter* split_view_ = nullptr;
    // The editor's share that the split view keeps as it is laid out and
    // resized; none once the user has moved its handle.
    std::optional<double> split_share_;
    QStackedWidget* stack_ = nullptr;
    bool split_mode_ = false;
    QSplitter* splitter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* pos_label_ = nullptr;
    QLabel* stats_label_ = nullptr;
    QAction* action_scroll_sync_ = nullptr;
    QAction* action_split_view_ = nullptr;
    // The headings the outline shows; a pause in typing that leaves them as
    // they were leaves the tree alone.
    std::vector<Heading> outline_headings_;
    bool outline_built_ = false;

    QTimer* render_timer_ = nullptr;
    QTimer* outline_timer_ = nullptr;
    QTimer* stats_timer_ = nullptr;
    QTimer* autosave_timer_ = nullptr;
    // The editor's place that the preview follows, with its pause timer.
    ScrollSync* scroll_sync_ = nullptr;
    // A large file's document being built, and what it brings; the built
    // objects are handed over once the thread has ended.
    struct BackgroundLoad;
    QThread* loader_ = nullptr;
    std::shared_ptr<BackgroundLoad> load_;
    // The counts and the headings after a pause in typing, worked out off
    // the window's thread.
    std::unique_ptr<LatestJob> stats_job_;
    std::unique_ptr<LatestJob> outline_job_;
};

} // namespace tavrin
