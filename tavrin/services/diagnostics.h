#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavrin {

// What the diagnostics report says about one file of the offline cache.
struct CacheFileState {
    enum class Kind {
        present, // a non-empty file: the pages load it
        empty,   // a file of zero bytes: the pages take the CDN, as if it were missing
        missing,
        error, // something else stands at its place, or it could not be checked
    };

    const Kind kind;
    const QString relative; // inside the cache folder, with '/'
    const QString path;     // absolute
    const qint64 size;      // bytes; 0 unless present
};

// The state of the six cache files, in the order of vendor_assets(); reads
// the disk. When the folder itself is not there (it could not be made),
// every file is an error.
std::vector<CacheFileState> inspect_cache_files(const QString& vendor_folder);

// "- OK  katex/katex.min.css (123 bytes)" and its kin, paths in the
// platform's notation.
QString cache_file_line(const CacheFileState& state);

// What the report says about the fonts that the cached KaTeX style sheet
// names, all in one line.
struct CacheFontsState {
    const QString relative; // the fonts folder inside the cache folder, with '/'
    const bool named;       // false without a style sheet to name them
    const int total;        // fonts the style sheet names
    const int present;      // of those, non-empty files in the folder
    const qint64 size;      // bytes of the present ones
};

// Reads the cached style sheet and the fonts folder.
CacheFontsState inspect_katex_fonts(const QString& vendor_folder);

// "- OK  katex/fonts (60 fuentes, 1162233 bytes)", or FALTA with how many of
// them are there.
QString katex_fonts_line(const CacheFontsState& state);

// Everything the diagnostics report shows, gathered by the caller.
struct DiagnosticsFacts {
    const bool webengine_available;
    const QString webengine_reason; // the probe's text when not available
    const QString app_data_location;
    const QString vendor_folder;
    const std::vector<CacheFileState> cache_files;
    const QString prefetch_command;
    // Its line follows the six files when given.
    const std::optional<CacheFontsState> katex_fonts = std::nullopt;
    // Where each library is taken from, as library_source_lines says it;
    // a section of its own when given.
    const QStringList library_sources = {};
};

// "- katex/katex.min.css: caché" and its kin, one line per library in the
// order of vendor_assets(): where a page takes it from now. Reads the disk.
QStringList library_source_lines(const QString& cache_folder, const QString& installed_folder,
                                 bool use_cdn);

// The plain-text report, lines joined with "\n" and no break after the last.
QString diagnostics_report(const DiagnosticsFacts& facts);

// The prefetch tool of this build: beside the program in an installation,
// otherwise the one in the build tree.
QString prefetch_tool_path(const QString& executable_dir);
QString prefetch_tool_path();

// The command a user types to run the tool at tool_path, with its optional
// mirror argument.
QString prefetch_command(const QString& tool_path);

} // namespace tavrin
