#pragma once

#include "services/markdown_renderer.h"
#include "services/settings.h"
#include "ui/document/document_readouts.h"
#include "ui/document/outline_panel.h"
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

namespace tavrin {

class AutosaveKeeper;
class BackgroundLoad;
class DocumentExport;
class DocumentFile;
class DocumentLoadSave;
class DocumentNavigation;
class DistractionFreeView;
class FocusMode;
class MarkdownHighlighter;
class PicturePaste;
class ScrollSync;
class SplitView;
class TypewriterScroll;
class SpellCheck;
class WebPreview;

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

    const QString& file_path() const;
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
    // Follows focus mode and typewriter scrolling as they are stored now.
    void apply_writing_modes();
    // Shows the editor alone, its text in a centred column of column_width
    // characters; leaving puts the toolbar, the outline and the preview back
    // as they were.
    void enter_distraction_free(int column_width);
    void leave_distraction_free();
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
    QStackedWidget* stack() const;
    QLabel* position_label() const { return readouts_->position_label(); }
    QLabel* stats_label() const { return readouts_->counts_label(); }
    bool split_mode() const;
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

private:
    // The steps of construction, in their order.
    void make_file_keepers(const QString& file_path);
    void make_views(const PreviewRendering& rendering);
    void lay_out();
    void make_render_timer();
    // Pictures pasted or dropped as files and links, and the text's zoom.
    void make_picture_paste_and_zoom();
    void make_load_save();
    // The editor's signals, once its text is in.
    void connect_editor();
    void create_actions();
    void on_text_changed();
    void update_title();
    void update_cursor_label();
    void update_stats();

    bool preview_is_visible() const;
    void render_preview();
    // Renders only when the preview was last given an older text than the
    // editor's: after an edit, a new document or a failed render.
    void render_preview_if_stale();
    void on_editor_scroll();
    void sync_preview_scroll();
    void set_scroll_sync(bool enabled);
    void refresh_outline();
    // Puts the cursor at the start of the heading on this line, on top.
    void on_outline_activated(int line);
    // Scrolls the editor so that the cursor's line stands at its top.
    void scroll_cursor_to_top();
    // The theme the preview's page takes.
    QString preview_theme() const;

    void load_file(bool ask_recovery);
    // The editor with the document's whole text in it: every operation that
    // needs the document goes through here, which waits for a large file's
    // text still on its way.
    QTextEdit* loaded_editor();
    // Takes in the editor's document that a background load made.
    void adopt_document(MarkdownHighlighter* highlighter, const QString& text);
    void watch_modification();
    void attach_watcher();
    void on_file_changed_on_disk(const QString& path);
    void check_file_still_there(const QString& path);
    void show_status(const QString& message);
    void autosave_if_needed();
    void apply_runtime_settings();
    QString file_name() const;
    // The document's folder, where relative links and images resolve.
    QUrl document_base_url() const;

    std::function<std::optional<QString>()> workspace_lookup_;
    SettingsService settings_;
    // The application theme and whether the preview follows it, as last
    // read from the settings.
    QString theme_;
    bool preview_follows_theme_ = true;
    // The document's file: read, save, watch.
    DocumentFile* file_ = nullptr;
    // The copy of its unsaved text.
    AutosaveKeeper* autosave_ = nullptr;
    // Going to a line, a heading or a match; replacing every match.
    DocumentNavigation* navigation_ = nullptr;
    // A large file's text on its way into the editor.
    BackgroundLoad* background_load_ = nullptr;
    // The text between the editor and the file: load, reload, save, and
    // the question about unsaved text at closing.
    DocumentLoadSave* load_save_ = nullptr;

    QTabWidget* tabs_ = nullptr;
    QTextEdit* editor_ = nullptr;
    // The preview's view and render; gone first, while the rest is whole.
    std::unique_ptr<PreviewPane> preview_;
    MarkdownHighlighter* highlighter_ = nullptr;
    // Misspelt words marked in the editor, and its context menu.
    SpellCheck* spell_ = nullptr;
    OutlinePanel* outline_ = nullptr;
    // The editor and the preview as tabs or side by side.
    SplitView* split_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    DocumentReadouts* readouts_ = nullptr;
    QAction* action_scroll_sync_ = nullptr;
    QAction* action_split_view_ = nullptr;

    QTimer* render_timer_ = nullptr;
    // The editor's place that the preview follows, with its pause timer.
    ScrollSync* scroll_sync_ = nullptr;
    // The export commands; made with the sub-window, gone before its
    // widgets.
    std::unique_ptr<DocumentExport> export_;
    // The ways of writing: the faded text around the cursor's unit, the
    // cursor's line kept at the middle, and the editor shown alone.
    FocusMode* focus_ = nullptr;
    TypewriterScroll* typewriter_ = nullptr;
    DistractionFreeView* distraction_free_ = nullptr;
    // Saves pasted and dropped pictures beside the document.
    std::unique_ptr<PicturePaste> pictures_;
};

} // namespace tavrin
