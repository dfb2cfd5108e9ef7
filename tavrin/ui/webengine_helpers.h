#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUrl>

class QWidget;

namespace tavrin {

// Whether Qt WebEngine can be used in this process, and if not, why.
struct WebEngineAvailability {
    const bool available;
    const QString reason; // the loader's error text; empty when available
};

// Loads the web engine module (the one library that links Qt WebEngine) into
// the process. Never fails: a failure comes back as available == false with
// the loader's text. Called by main before the QApplication exists; the
// diagnostics report probes again for its text.
WebEngineAvailability detect_webengine();
WebEngineAvailability detect_webengine(const QString& module_path);

// Where detect_webengine() looks for the module.
QString default_webengine_module_path();

// The flag for the whole run, fixed once at start.
void set_webengine_flag(bool available);
bool webengine_flag();

// A web view that shows the preview page. The object is the widget itself
// (a QWebEngineView), owned by its Qt parent.
class WebPreview {
public:
    virtual ~WebPreview() = default;
    virtual QWidget* widget() = 0;
    virtual void set_page(const QString& html, const QUrl& base_url) = 0;
    // Runs a script in the page without waiting for a result.
    virtual void run_script(const QString& script) = 0;
};

// An off-screen page that loads HTML and prints it to a PDF file.
class WebPdfPage : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void set_page(const QString& html, const QUrl& base_url) = 0;
    virtual void print_to_pdf(const QString& path, const QPageLayout& layout) = 0;

Q_SIGNALS:
    void load_finished(bool ok);
    void pdf_printing_finished(const QString& path, bool ok);
};

// Both need the module loaded (webengine_flag() true); nullptr otherwise.
WebPreview* create_web_preview(QWidget* parent);
WebPdfPage* create_web_pdf_page(QObject* parent);

} // namespace tavrin
