#pragma once

#include <QFont>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

// The preferences that start-up and the main window need. Immutable: a change
// builds a new record with one field replaced.
class AppPreferences {
public:
    AppPreferences() = default;
    AppPreferences(QString theme, std::optional<QFont> font, QString mdi_mode,
                   std::optional<QString> last_directory, QStringList recent_files);

    const QString& theme() const { return theme_; }
    const std::optional<QFont>& font() const { return font_; }
    const QString& mdi_mode() const { return mdi_mode_; }
    const std::optional<QString>& last_directory() const { return last_directory_; }
    const QStringList& recent_files() const { return recent_files_; }

    AppPreferences with_theme(const QString& theme) const;
    AppPreferences with_font(const QFont& font) const;
    AppPreferences with_mdi_mode(const QString& mode) const;
    AppPreferences with_last_directory(const QString& path) const;
    AppPreferences with_recent_files(const QStringList& files) const;

private:
    QString theme_ = QStringLiteral("light");
    std::optional<QFont> font_;
    QString mdi_mode_ = QStringLiteral("tabbed");
    std::optional<QString> last_directory_;
    QStringList recent_files_;
};

struct PdfMargins {
    const double left;
    const double top;
    const double right;
    const double bottom;
};

struct PdfHeaderFooter {
    const bool header_enabled;
    const bool footer_enabled;
    const QString header_left;
    const QString header_right;
    const QString footer_left;
    const QString footer_right;
    const bool page_numbers;
};

struct PdfStructure {
    const bool include_cover_file;
    const bool include_toc_file;
    const bool include_cover_dir;
    const bool include_index_dir;
};

struct AutosaveSettings {
    const bool enabled;
    const int interval_ms;
};

// The one way to read and write persistent preferences. Keeps no copy of any
// value: every load reads the store, so several services over the one store
// always agree.
class SettingsService {
public:
    // Uses the application's store; the organisation and application names
    // must be set before the first one is made.
    SettingsService();

    AppPreferences load_preferences() const;
    void save_theme(const QString& theme);
    void save_font(const QFont& font);
    void save_mdi_mode(const QString& mdi_mode);
    void save_last_directory(const QString& path);
    void save_recent_files(const QStringList& files);

    PdfMargins load_pdf_margins_mm() const;
    void save_pdf_margins_mm(double left, double top, double right, double bottom);

    PdfHeaderFooter load_pdf_header_footer() const;
    void save_pdf_header_footer(const PdfHeaderFooter& values);

    QString load_pdf_theme() const;
    void save_pdf_theme(const QString& theme);

    PdfStructure load_pdf_structure() const;
    void save_pdf_structure(const PdfStructure& values);

    QString load_pdf_engine() const;
    void save_pdf_engine(const QString& engine);

    AutosaveSettings load_autosave_settings() const;
    void save_autosave_settings(bool enabled, int interval_ms);

    bool load_auto_reload_enabled() const;
    void save_auto_reload_enabled(bool enabled);

    bool load_tree_auto_refresh_enabled() const;
    void save_tree_auto_refresh_enabled(bool enabled);

    bool load_scroll_sync_enabled() const;
    void save_scroll_sync_enabled(bool enabled);

    // Whether a page may load a library from the CDN when neither the offline
    // cache nor the installed copy has it.
    bool load_use_cdn() const;
    void save_use_cdn(bool enabled);
    // How the preview follows the editor: "lines" (by source lines, the
    // default) or "ratio" (by the part of how far each scrolls); anything
    // else stored reads as "lines".
    QString load_scroll_sync_mode() const;
    void save_scroll_sync_mode(const QString& mode);

    // Whether a web-engine PDF of one document waits for its math, diagrams
    // and code colouring to be drawn.
    bool load_pdf_typeset_scripts() const;
    void save_pdf_typeset_scripts(bool enabled);

    // Whether the live preview takes the dark page in the dark theme; off, it
    // is always light.
    bool load_preview_follows_theme() const;
    void save_preview_follows_theme(bool enabled);

    // The main window as Qt saves it (QMainWindow::saveGeometry and
    // saveState: place, size, maximised, docks and toolbars); empty when
    // never stored.
    QByteArray load_window_geometry() const;
    QByteArray load_window_state() const;
    void save_window_layout(const QByteArray& geometry, const QByteArray& state);

    // The split view of the document in front at the last quit: whether it
    // was on, and the editor's share of its width (0.5 when never stored).
    bool load_split_view() const;
    double load_split_ratio() const;
    void save_split_view(bool enabled, double editor_share);

    // The document in front at the last quit; empty when none was.
    QString load_active_file() const;
    void save_active_file(const QString& path);

    // The documents open at the last quit, in their order.
    QStringList load_open_files() const;
    void save_open_files(const QStringList& files);

    // The order the user gave the files of a workspace export, as paths
    // relative to the workspace; empty when none was given.
    QStringList load_directory_export_order(const QString& root) const;
    // An empty order forgets the workspace's.
    void save_directory_export_order(const QString& root, const QStringList& relative_paths);

    static constexpr int min_autosave_interval_ms = 1000;
    static constexpr int max_autosave_interval_ms = 120000;

private:
    bool read_flag(const QString& key, bool fallback) const;
    void write_flag(const QString& key, bool value);
    double read_double(const QString& key, double fallback) const;
    int read_int(const QString& key, int fallback) const;
    QString read_text(const QString& key, const QString& fallback) const;

    QSettings store_;
};

// "DARK" -> "dark"; anything but the two names (or nothing) -> "light".
QString normalise_pdf_theme(const QString& theme);
// Lower-cased; anything but "auto", "webengine" or "printer" -> "auto".
QString normalise_pdf_engine(const QString& engine);

} // namespace tavrin
