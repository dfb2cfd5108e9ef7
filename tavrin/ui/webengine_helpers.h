#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace tavrin {

// Whether Qt WebEngine can be used in this process, and if not, why.
struct WebEngineAvailability {
    const bool available;
    const QString reason; // the loader's error text; empty when available
};

// Loads the web engine module (the one library that links Qt WebEngine) into
// the process. Never fails: a failure comes back as available == false with
// the loader's text. Called by main before the QApplication exists, because
// Qt WebEngine must be in the process (and its application attributes set)
// before the application object is made; the diagnostics report probes again
// for its text, which only reloads the library already in the process.
WebEngineAvailability detect_webengine();
WebEngineAvailability detect_webengine(const QString& module_path);

// Where detect_webengine() looks for the module: beside the installed
// program when the running executable belongs to an installation, otherwise
// the module of the build tree.
QString default_webengine_module_path();

// The same choice for an executable in the given folder.
QString webengine_module_path(const QString& executable_dir);

// The flag for the whole run, fixed once at start.
void set_webengine_flag(bool available);
bool webengine_flag();

// Whether a PDF export prints with the web engine: the stored engine is
// "auto" or "webengine" and the web engine is there; otherwise the native
// engine prints, without a word.
bool prints_with_webengine(const QString& engine);

// A web view that shows the preview page. widget() is the view itself, a
// QWebEngineView owned by its Qt parent; its loadFinished(bool) signal tells
// when a page set with set_page has loaded.
class WebPreview {
public:
    virtual ~WebPreview() = default;
    virtual QWidget* widget() = 0;
    // Loads a page of any size; relative references resolve against
    // base_url. The page may load fonts, pictures and media from local files,
    // and scripts and style sheets only from the offline cache of the page
    // libraries; its scripts cannot read local files (no fetch,
    // XMLHttpRequest, frame or object of a file: URL). Nothing navigates the
    // page away from what it was given.
    virtual void set_page(const QString& html, const QUrl& base_url) = 0;
    // Called with the address of each link the user follows in the page,
    // which itself stays as it is.
    virtual void set_link_handler(std::function<void(const QUrl&)> handler) = 0;
    // Runs a script in the page without waiting for a result.
    virtual void run_script(const QString& script) = 0;
    // Where the page stands, in CSS pixels, as the page last told the view.
    virtual QPointF scroll_position() const = 0;
    // Called on this thread whenever the page's scroll position changes, by
    // the user or by a script.
    virtual void set_scroll_handler(std::function<void()> handler) { (void)handler; }
    // Runs a script in the page and later calls back with its result on this
    // thread; the callback never runs once the view is gone.
    virtual void evaluate_script(const QString& script,
                                 std::function<void(const QVariant&)> callback) = 0;
};

// An off-screen page that loads HTML and prints it to a PDF file.
class WebPdfPage : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // As WebPreview::set_page.
    virtual void set_page(const QString& html, const QUrl& base_url) = 0;
    // The default layout is the web engine's own: A4, portrait, no margins, so
    // the page's @page rule decides the margins.
    virtual void print_to_pdf(const QString& path,
                              const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4),
                                                                      QPageLayout::Portrait,
                                                                      QMarginsF())) = 0;
    // Runs a script in the loaded page and later calls back with its result
    // on this thread; the callback never runs once the page is gone.
    virtual void evaluate_script(const QString& script,
                                 std::function<void(const QVariant&)> callback) = 0;

Q_SIGNALS:
    void load_finished(bool ok);
    void pdf_printing_finished(const QString& path, bool ok);
};

// Both need the module loaded (webengine_flag() true); nullptr otherwise.
WebPreview* create_web_preview(QWidget* parent);
WebPdfPage* create_web_pdf_page(QObject* parent);

} // namespace tavrin
