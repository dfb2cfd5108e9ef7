#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>

namespace tavrin {

// The six page-library URLs of a generated page; each is either the `file:`
// URL of a cache file or the library's URL on the npm CDN.
struct AssetUrls {
    const QString katex_css;
    const QString katex_js;
    const QString katex_autorender_js;
    const QString highlight_css;
    const QString highlight_js;
    const QString mermaid_js;
};

// One page library: its file inside the cache folder and its path on the CDN
// (and on any mirror that serves the same /npm/... paths).
struct VendorAsset {
    const char* cache_file;
    const char* cdn_path;
};

// The six assets in the order of AssetUrls, which is also the download order.
const std::array<VendorAsset, 6>& vendor_assets();

// KaTeX's style sheet refers to its fonts as url(fonts/NAME), relative to
// itself, so they live beside the cached style sheet and on the CDN beside
// the published one. Without them the mathematics is drawn in fallback fonts
// and every page waits for the failed loads.
inline constexpr char katex_fonts_folder[] = "katex/fonts";
inline constexpr char katex_fonts_cdn_path[] = "/npm/katex@0.16.10/dist/fonts";

// The font files that a KaTeX style sheet names, as file names inside
// katex_fonts_folder, each once, in the order of first mention. Names that
// are not plain file names (a folder part, "..") are left out, so a tampered
// style sheet cannot steer a download outside the folder.
QStringList katex_font_files(const QByteArray& style_sheet);

// Where the pages load the libraries from when the cache lacks them.
inline constexpr char cdn_base_url[] = "https://cdn.jsdelivr.net";

// A download of the prefetch that failed: no connection, an HTTP error
// status, no data for too long or a body cut short. what() is readable text.
class DownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cache folder, `vendor` in the application data folder (or in data_dir),
// created with its parents on every call. Throws FileError when it cannot be.
QString vendor_dir();
QString vendor_dir(const QString& data_dir);

// Where a page takes one library from: the user's offline cache, the copy
// installed with the program, the CDN, or nowhere (no local copy and the CDN
// forbidden: the page then shows formulas, diagrams and code as text).
enum class AssetSource { cache, installed, cdn, none };

// The first of the cache file (there and not empty), the installed copy's
// file, and the CDN when use_cdn; none when none of them is. Reads the disk.
AssetSource asset_source(const VendorAsset& asset, const QString& cache_folder,
                         const QString& installed_folder, bool use_cdn);

// "caché", "instalada", "CDN" or "ninguna", as the diagnostics report says it.
QString asset_source_name(AssetSource source);

// The copy of the page libraries that comes with the program, with the cache's
// layout inside it: set once at start, before any page is made; empty (the
// default) when there is none.
void set_installed_libraries_folder(const QString& folder);
QString installed_libraries_folder();

// For each asset, the URL of its file in the first place asset_source names;
// an empty URL for none, whose page tag is then left out. Reads the disk
// afresh on every call. Without arguments: the application's cache, the
// installed copy and the stored choice whether the CDN may be used.
AssetUrls asset_urls();
AssetUrls asset_urls(const QString& data_dir, const QString& installed_folder = QString(),
                     bool use_cdn = true);

// Every asset's CDN URL: what an exported HTML file loads, since this
// machine's cache is not there where the file is opened.
AssetUrls cdn_asset_urls();

struct PrefetchOptions {
    // Where the /npm/... paths are fetched from: the CDN, or a mirror that
    // serves the same paths, with or without a trailing slash.
    QString base_url = QString::fromLatin1(cdn_base_url);
    // A download fails when no data arrives for this long.
    int stall_timeout_ms = 30000;
    // Told each cache file as soon as it is in place.
    std::function<void(const QString& path)> on_written;
};

// Downloads every missing or empty cache file and returns the paths written,
// in download order. The first failure throws DownloadError (or FileError for
// the disk) and ends the run: files written before it stay, and the failed
// one leaves nothing behind. After the six files come the fonts that the
// cached KaTeX style sheet names and the cache lacks, as one unit: they are
// gathered aside and moved into katex_fonts_folder only once all of them
// have arrived, so a failure among them adds none. Blocks in a local event loop, so a
// QCoreApplication must exist; never called from a window.
QStringList prefetch_assets();
QStringList prefetch_assets(const QString& data_dir, const PrefetchOptions& options);

} // namespace tavrin
