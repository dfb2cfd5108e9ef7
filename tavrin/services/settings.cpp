/*
 * Reads and writes the application's persistent preferences as single values in a QSettings store.
 * Small typed readers turn a missing or unusable value into a default for most loads, and flags
 * are stored as 1 or 0. Rules on a value, such as a range or a set of names, sit in the load, in
 * the save or in both, so look at both sides of a pair before changing one. AppPreferences is a
 * plain record that load_preferences fills; changing a copy of it stores nothing.
 */
#include "services/settings.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace tavrin {

namespace {

// Each string names a value in the user's store, with "/" between group and key. Changing one
// leaves the old value unread, and the setting falls back to its default. The keys are built
// during static initialisation, so a static object in another source file must not use the
// service: they may not exist yet.
const QString key_theme = QStringLiteral("ui/theme");
const QString key_mdi_mode = QStringLiteral("ui/mdi_mode");
const QString key_font = QStringLiteral("ui/font");
const QString key_last_directory = QStringLiteral("workspace/last_directory");
const QString key_recent_files = QStringLiteral("workspace/recent_files");
const QString key_tree_auto_refresh = QStringLiteral("workspace/tree_auto_refresh");
const QString key_margin_left = QStringLiteral("pdf/margin_left_mm");
const QString key_margin_top = QStringLiteral("pdf/margin_top_mm");
const QString key_margin_right = QStringLiteral("pdf/margin_right_mm");
const QString key_margin_bottom = QStringLiteral("pdf/margin_bottom_mm");
const QString key_header_enabled = QStringLiteral("pdf/header_enabled");
const QString key_footer_enabled = QStringLiteral("pdf/footer_enabled");
const QString key_header_left = QStringLiteral("pdf/header_left");
const QString key_header_right = QStringLiteral("pdf/header_right");
const QString key_footer_left = QStringLiteral("pdf/footer_left");
const QString key_footer_right = QStringLiteral("pdf/footer_right");
const QString key_page_numbers = QStringLiteral("pdf/page_numbers");
const QString key_pdf_theme = QStringLiteral("pdf/theme");
const QString key_cover_file = QStringLiteral("pdf/include_cover_file");
const QString key_toc_file = QStringLiteral("pdf/include_toc_file");
const QString key_cover_dir = QStringLiteral("pdf/include_cover_dir");
const QString key_index_dir = QStringLiteral("pdf/include_index_dir");
const QString key_pdf_engine = QStringLiteral("pdf/engine");
const QString key_autosave_enabled = QStringLiteral("editor/autosave_enabled");
const QString key_autosave_interval = QStringLiteral("editor/autosave_interval_ms");
const QString key_auto_reload = QStringLiteral("editor/auto_reload_enabled");
const QString key_scroll_sync = QStringLiteral("editor/scroll_sync");
const QString key_use_cdn = QStringLiteral("pages/use_cdn");
const QString key_scroll_sync_mode = QStringLiteral("editor/scroll_sync_mode");
const QString key_pdf_typeset_scripts = QStringLiteral("pdf/typeset_scripts");
const QString key_open_files = QStringLiteral("workspace/open_files");
const QString key_active_file = QStringLiteral("workspace/active_file");
const QString key_preview_follows_theme = QStringLiteral("preview/follow_theme");
const QString key_window_geometry = QStringLiteral("ui/window_geometry");
const QString key_window_state = QStringLiteral("ui/window_state");
const QString key_split_view = QStringLiteral("ui/split_view");
const QString key_split_ratio = QStringLiteral("ui/split_ratio");
// One key per workspace below this group, named after the folder's path
// (percent-encoded, since "/" separates groups).
const QString group_export_order = QStringLiteral("directory_export_order");

// The path is brought to one form first, so "/srv/docs/" and "/srv/docs" share the key
// "directory_export_order/%2Fsrv%2Fdocs". Percent-encoding leaves plain ASCII, so fromLatin1 loses
// nothing. The path is not made absolute and its case is kept, so a relative path to the same
// folder gets another key.
QString export_order_key(const QString& root) {
    return group_export_order + QLatin1Char('/') +
           QString::fromLatin1(
               QUrl::toPercentEncoding(QDir::cleanPath(QDir::fromNativeSeparators(root))));
}

constexpr double default_margin_mm = 12.0;
constexpr int default_autosave_interval_ms = 8000;

// A list with one entry may come back from the store as a plain string, hence the separate cases.
// A missing key gives an invalid variant, which lands in the default case and yields an empty
// list. Order and duplicates are kept.
QStringList to_text_list(const QVariant& value) {
    QStringList result;
    switch (value.typeId()) {
    case QMetaType::QString:
        result.append(value.toString());
        break;
    case QMetaType::QStringList:
        result = value.toStringList();
        break;
    case QMetaType::QVariantList:
        for (const QVariant& entry : value.toList()) {
            result.append(entry.toString());
        }
        break;
    default:
        break;
    }
    result.removeAll(QString());
    return result;
}

} // namespace

AppPreferences::AppPreferences(QString theme, std::optional<QFont> font, QString mdi_mode,
                               std::optional<QString> last_directory, QStringList recent_files)
    : theme_(std::move(theme))
    , font_(std::move(font))
    , mdi_mode_(std::move(mdi_mode))
    , last_directory_(std::move(last_directory))
    , recent_files_(std::move(recent_files)) {}

// The with_ methods copy the whole record, replace one field and leave the object they are called
// on as it was. A change that must outlast the run also needs the matching save_ method of
// SettingsService.
AppPreferences AppPreferences::with_theme(const QString& theme) const {
    AppPreferences copy = *this;
    copy.theme_ = theme;
    return copy;
}

AppPreferences AppPreferences::with_font(const QFont& font) const {
    AppPreferences copy = *this;
    copy.font_ = font;
    return copy;
}

AppPreferences AppPreferences::with_mdi_mode(const QString& mode) const {
    AppPreferences copy = *this;
    copy.mdi_mode_ = mode;
    return copy;
}

AppPreferences AppPreferences::with_last_directory(const QString& path) const {
    AppPreferences copy = *this;
    // An empty path is kept as a set value here, whereas load_preferences turns an empty stored
    // path into no directory.
    copy.last_directory_ = path;
    return copy;
}

AppPreferences AppPreferences::with_recent_files(const QStringList& files) const {
    AppPreferences copy = *this;
    copy.recent_files_ = files;
    return copy;
}

QString normalise_pdf_theme(const QString& theme) {
    const QString lowered = theme.toLower();
    return lowered == QLatin1String("dark") ? lowered : QStringLiteral("light");
}

QString normalise_pdf_engine(const QString& engine) {
    const QString lowered = engine.toLower();
    if (lowered == QLatin1String("webengine") || lowered == QLatin1String("printer")) {
        return lowered;
    }
    return QStringLiteral("auto");
}

SettingsService::SettingsService() = default;

// Some stores give every value back as text, and a user may edit the file by
// hand: each read converts what it finds, and a value that does not convert
// reads as the key's default.
bool SettingsService::read_flag(const QString& key, bool fallback) const {
    const QVariant value = store_.value(key);
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    // Numbers decide: "0" is false, "1" or "2" is true. Text such as "yes" does not convert and
    // gives the fallback.
    return ok ? number != 0 : fallback;
}

// Written as a number because read_flag converts with toInt: a bool can come back from a text
// store as the word "true", which toInt rejects, and the flag would then read as its fallback.
void SettingsService::write_flag(const QString& key, bool value) {
    store_.setValue(key, value ? 1 : 0);
}

// Checks just that the value converts: "12.5" gives 12.5, "wide" the fallback. Limits are left to
// the caller, as in load_split_ratio.
double SettingsService::read_double(const QString& key, double fallback) const {
    const QVariant value = store_.value(key);
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : fallback;
}

// "8000" converts, "8 s" gives the fallback. The range is again the caller's matter:
// load_autosave_settings clamps what it gets.
int SettingsService::read_int(const QString& key, int fallback) const {
    const QVariant value = store_.value(key);
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

// The fallback stands for a missing key alone. A stored empty text comes back empty, which is how
// a cleared header or footer field stays blank instead of regaining its default.
QString SettingsService::read_text(const QString& key, const QString& fallback) const {
    const QVariant value = store_.value(key);
    return value.isValid() ? value.toString() : fallback;
}

AppPreferences SettingsService::load_preferences() const {
    std::optional<QFont> font;
    // A key that is missing, one stored empty and a text that fromString rejects end alike, with
    // no font set, so callers must cope with that.
    const QString font_text = read_text(key_font, QString());
    if (!font_text.isEmpty()) {
        QFont parsed;
        if (parsed.fromString(font_text)) {
            font = parsed;
        }
    }
    std::optional<QString> last_directory;
    const QString directory = read_text(key_last_directory, QString());
    if (!directory.isEmpty()) {
        last_directory = directory;
    }
    // The defaults repeat those of the members in AppPreferences, so change them in both places.
    // Theme and mode are passed on as stored, with no check of the names.
    return AppPreferences(read_text(key_theme, QStringLiteral("light")), font,
                          read_text(key_mdi_mode, QStringLiteral("tabbed")), last_directory,
                          to_text_list(store_.value(key_recent_files)));
}

void SettingsService::save_theme(const QString& theme) {
    store_.setValue(key_theme, theme);
}

void SettingsService::save_font(const QFont& font) {
    store_.setValue(key_font, font.toString());
}

void SettingsService::save_mdi_mode(const QString& mdi_mode) {
    store_.setValue(key_mdi_mode, mdi_mode);
}

void SettingsService::save_last_directory(const QString& path) {
    store_.setValue(key_last_directory, path);
}

void SettingsService::save_recent_files(const QStringList& files) {
    store_.setValue(key_recent_files, files);
}

// The values fill PdfMargins by position; a swapped pair would still compile, as they share one
// type. Each falls back to 12 mm on its own, so one bad value does not reset the others.
PdfMargins SettingsService::load_pdf_margins_mm() const {
    return {read_double(key_margin_left, default_margin_mm),
            read_double(key_margin_top, default_margin_mm),
            read_double(key_margin_right, default_margin_mm),
            read_double(key_margin_bottom, default_margin_mm)};
}

void SettingsService::save_pdf_margins_mm(double left, double top, double right, double bottom) {
    store_.setValue(key_margin_left, left);
    store_.setValue(key_margin_top, top);
    store_.setValue(key_margin_right, right);
    store_.setValue(key_margin_bottom, bottom);
}

// Filled by position, so the lines must keep the order of the fields. With nothing stored the
// header is off, yet its texts have defaults, ready for when it is switched on. The names in
// braces are handed on unreplaced.
PdfHeaderFooter SettingsService::load_pdf_header_footer() const {
    return {read_flag(key_header_enabled, false),
            read_flag(key_footer_enabled, true),
            read_text(key_header_left, QStringLiteral("{title}")),
            read_text(key_header_right, QStringLiteral("{date}")),
            read_text(key_footer_left, QString()),
            read_text(key_footer_right, QStringLiteral("{page}/{pages}")),
            read_flag(key_page_numbers, true)};
}

void SettingsService::save_pdf_header_footer(const PdfHeaderFooter& values) {
    write_flag(key_header_enabled, values.header_enabled);
    write_flag(key_footer_enabled, values.footer_enabled);
    store_.setValue(key_header_left, values.header_left);
    store_.setValue(key_header_right, values.header_right);
    store_.setValue(key_footer_left, values.footer_left);
    store_.setValue(key_footer_right, values.footer_right);
    write_flag(key_page_numbers, values.page_numbers);
}

QString SettingsService::load_pdf_theme() const {
    return read_text(key_pdf_theme, QStringLiteral("light"));
}

// Names are settled on the way in: "DARK" is stored as "dark", an unknown name as "light".
void SettingsService::save_pdf_theme(const QString& theme) {
    store_.setValue(key_pdf_theme, normalise_pdf_theme(theme));
}

PdfStructure SettingsService::load_pdf_structure() const {
    return {read_flag(key_cover_file, true), read_flag(key_toc_file, true),
            read_flag(key_cover_dir, true), read_flag(key_index_dir, true)};
}

void SettingsService::save_pdf_structure(const PdfStructure& values) {
    write_flag(key_cover_file, values.include_cover_file);
    write_flag(key_toc_file, values.include_toc_file);
    write_flag(key_cover_dir, values.include_cover_dir);
    write_flag(key_index_dir, values.include_index_dir);
}

// Normalised here as well as on saving, because a value edited by hand has not passed through
// save_pdf_engine.
QString SettingsService::load_pdf_engine() const {
    return normalise_pdf_engine(read_text(key_pdf_engine, QStringLiteral("auto")));
}

void SettingsService::save_pdf_engine(const QString& engine) {
    store_.setValue(key_pdf_engine, normalise_pdf_engine(engine));
}

AutosaveSettings SettingsService::load_autosave_settings() const {
    // The default covers a value that is missing or no number, the clamp one out of range: "abc"
    // reads as 8000, 200 as 1000 and 500000 as 120000.
    const int interval = read_int(key_autosave_interval, default_autosave_interval_ms);
    return {read_flag(key_autosave_enabled, true),
            std::clamp(interval, min_autosave_interval_ms, max_autosave_interval_ms)};
}

void SettingsService::save_autosave_settings(bool enabled, int interval_ms) {
    write_flag(key_autosave_enabled, enabled);
    // Stored as given; the range is enforced where it is read.
    store_.setValue(key_autosave_interval, interval_ms);
}

bool SettingsService::load_auto_reload_enabled() const {
    return read_flag(key_auto_reload, true);
}

void SettingsService::save_auto_reload_enabled(bool enabled) {
    write_flag(key_auto_reload, enabled);
}

bool SettingsService::load_tree_auto_refresh_enabled() const {
    return read_flag(key_tree_auto_refresh, true);
}

void SettingsService::save_tree_auto_refresh_enabled(bool enabled) {
    write_flag(key_tree_auto_refresh, enabled);
}

bool SettingsService::load_use_cdn() const {
    return read_flag(key_use_cdn, true);
}

void SettingsService::save_use_cdn(bool enabled) {
    write_flag(key_use_cdn, enabled);
}

bool SettingsService::load_scroll_sync_enabled() const {
    return read_flag(key_scroll_sync, true);
}

void SettingsService::save_scroll_sync_enabled(bool enabled) {
    write_flag(key_scroll_sync, enabled);
}

// Compares exactly, without lower-casing, so "Ratio" reads as "lines". A missing key gives an
// empty text and lands there too.
QString SettingsService::load_scroll_sync_mode() const {
    const QString mode = store_.value(key_scroll_sync_mode).toString();
    return mode == QLatin1String("ratio") ? mode : QStringLiteral("lines");
}

void SettingsService::save_scroll_sync_mode(const QString& mode) {
    store_.setValue(key_scroll_sync_mode, mode);
}

bool SettingsService::load_pdf_typeset_scripts() const {
    // On: the preview shows formulas and diagrams drawn, and a PDF that shows
    // their source instead surprises. Only the web engine reads it.
    return read_flag(key_pdf_typeset_scripts, true);
}

void SettingsService::save_pdf_typeset_scripts(bool enabled) {
    write_flag(key_pdf_typeset_scripts, enabled);
}

bool SettingsService::load_preview_follows_theme() const {
    return read_flag(key_preview_follows_theme, true);
}

void SettingsService::save_preview_follows_theme(bool enabled) {
    write_flag(key_preview_follows_theme, enabled);
}

QByteArray SettingsService::load_window_geometry() const {
    return store_.value(key_window_geometry).toByteArray();
}

QByteArray SettingsService::load_window_state() const {
    return store_.value(key_window_state).toByteArray();
}

void SettingsService::save_window_layout(const QByteArray& geometry, const QByteArray& state) {
    store_.setValue(key_window_geometry, geometry);
    store_.setValue(key_window_state, state);
}

bool SettingsService::load_split_view() const {
    return read_flag(key_split_view, false);
}

double SettingsService::load_split_ratio() const {
    // A share that leaves either pane nothing is no layout anyone chose.
    const double share = read_double(key_split_ratio, 0.5);
    // Both limits are excluded, and a share outside them is replaced rather than pulled to the
    // limit: 0.05 and 0.97 both read as 0.5. A stored "nan" fails the comparisons and ends there
    // too.
    return share > 0.05 && share < 0.95 ? share : 0.5;
}

// The share is stored even when the view is off, so it is still there when the view is switched on
// again. It is not checked here; load_split_ratio judges it.
void SettingsService::save_split_view(bool enabled, double editor_share) {
    write_flag(key_split_view, enabled);
    store_.setValue(key_split_ratio, editor_share);
}

QString SettingsService::load_active_file() const {
    return read_text(key_active_file, QString());
}

void SettingsService::save_active_file(const QString& path) {
    store_.setValue(key_active_file, path);
}

// Nothing here checks that the files still exist or that the active one is among them; that is
// left to the caller.
QStringList SettingsService::load_open_files() const {
    return to_text_list(store_.value(key_open_files));
}

void SettingsService::save_open_files(const QStringList& files) {
    store_.setValue(key_open_files, files);
}

QStringList SettingsService::load_directory_export_order(const QString& root) const {
    return to_text_list(store_.value(export_order_key(root)));
}

void SettingsService::save_directory_export_order(const QString& root,
                                                  const QStringList& relative_paths) {
    // An empty list removes the key, so no entry stays behind for the workspace, and a later load
    // finds nothing and returns an empty list. Loading and saving must both build the key with
    // export_order_key, or a saved order would not be found.
    if (relative_paths.isEmpty()) {
        store_.remove(export_order_key(root));
    } else {
        store_.setValue(export_order_key(root), relative_paths);
    }
}

} // namespace tavrin
