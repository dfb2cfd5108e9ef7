// The only code that links Qt WebEngine. The program loads this library at run
// time and reaches it through the C entry points below, so that it starts and
// runs without Qt WebEngine installed.
#include "ui/webengine_helpers.h"
#include "webengine/local_file_guard.h"
#include "webengine/module_abi.h"
#include "webengine/page_loader.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <memory>
#include <type_traits>

namespace tavrin {

namespace {

constexpr char renderer_process_limit_flag[] = "--renderer-process-limit=1";

// Lets the engine skip style, layout and paint of the top-level blocks past
// the first hundred while they are far from the screen. Typeset formulas and
// coloured code are costly to lay out: a 1 MB document kept some 800 MB of the
// renderer in layout alone. A skipped block stands in at an estimated height
// until it nears the screen and keeps its real height once shown, so on a
// long page the page's height, and with it where the scroll sync lands, is
// approximate until the user has scrolled through it. Short pages lay out as
// before. Only the preview: a print page lays out every block.
//
// The script runs before the document has any element; a sheet adopted by
// the document applies all the same, and an in-place update, which swaps only
// the body, keeps it.
constexpr char offscreen_blocks_script[] =
    "(function(){var s=new CSSStyleSheet();"
    "s.replaceSync('body>:nth-child(n+101){content-visibility:auto;"
    "contain-intrinsic-size:auto 5em;}');"
    "document.adoptedStyleSheets=document.adoptedStyleSheets.concat([s]);})();";

void skip_offscreen_blocks(QWebEnginePage* page) {
    QWebEngineScript script;
    script.setName(QStringLiteral("tavrin-offscreen-blocks"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromLatin1(offscreen_blocks_script));
    page->scripts().insert(script);
}

class PreviewView final : public QWebEngineView, public WebPreview {
public:
    // The view makes its page, and the web engine its browser side and
    // helper processes, only when first asked for one: a document whose
    // preview is never shown costs no web engine at all.
    PreviewView(const QStringList& library_folders, QWidget* parent)
        : QWebEngineView(parent)
        , library_folders_(library_folders) {}

    QWidget* widget() override { return this; }

    void set_page(const QString& html, const QUrl& base_url) override {
        ensure_page();
        loader_->load(html, base_url);
    }

    void run_script(const QString& script) override {
        // Without a page there is no document for the script to act on.
        if (loader_) {
            page()->runJavaScript(script);
        }
    }

    void set_link_handler(std::function<void(const QUrl&)> handler) override {
        link_handler_ = std::move(handler);
        if (page_ != nullptr) {
            page_->set_link_handler(link_handler_);
        }
    }

    void set_scroll_handler(std::function<void()> handler) override {
        scroll_handler_ = std::move(handler);
    }

    QPointF scroll_position() const override {
        return loader_ ? page()->scrollPosition() : QPointF();
    }

    void evaluate_script(const QString& script,
                         std::function<void(const QVariant&)> callback) override {
        ensure_page();
        // The web engine may answer after the view (and whoever owns it) is
        // gone; the guard keeps the callback from touching freed objects.
        page()->runJavaScript(script, [view = QPointer<PreviewView>(this),
                                       callback = std::move(callback)](const QVariant& result) {
            if (view != nullptr && callback) {
                callback(result);
            }
        });
    }

protected:
    // The engine's own menu speaks English and offers going back, reloading
    // and the page's source, none of which belongs to a preview.
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!loader_) {
            return;
        }
        const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
        QMenu menu(this);
        QAction* copy = menu.addAction(QStringLiteral("Copiar"), this,
                                       [this] { page_->triggerAction(QWebEnginePage::Copy); });
        copy->setEnabled(request != nullptr && !request->selectedText().isEmpty());
        menu.addAction(QStringLiteral("Seleccionar todo"), this,
                       [this] { page_->triggerAction(QWebEnginePage::SelectAll); });
        if (request != nullptr && request->linkUrl().isValid()) {
            menu.addAction(QStringLiteral("Copiar dirección del enlace"), this, [this] {
                page_->triggerAction(QWebEnginePage::CopyLinkToClipboard);
            });
        }
        menu.exec(event->globalPos());
    }

private:
    void ensure_page() {
        if (!loader_) {
            page_ = new GuardedPage(library_folders_, this);
            page_->set_link_handler(link_handler_);
            connect(page_, &QWebEnginePage::scrollPositionChanged, this, [this] {
                if (scroll_handler_) {
                    scroll_handler_();
                }
            });
            setPage(page_);
            skip_offscreen_blocks(page_);
            loader_ = std::make_unique<PageLoader>(page_);
        }
    }

    const QStringList library_folders_;
    std::function<void(const QUrl&)> link_handler_;
    std::function<void()> scroll_handler_;
    GuardedPage* page_ = nullptr;         // the view's child, once there is one
    std::unique_ptr<PageLoader> loader_; // with the page, once there is one
};

class PdfPage final : public WebPdfPage {
public:
    PdfPage(const QStringList& library_folders, QObject* parent)
        : WebPdfPage(parent)
        , page_(new GuardedPage(library_folders, this))
        , loader_(page_) {
        connect(page_, &QWebEnginePage::loadFinished, this, &WebPdfPage::load_finished);
        connect(page_, &QWebEnginePage::pdfPrintingFinished, this,
                &WebPdfPage::pdf_printing_finished);
    }

    void set_page(const QString& html, const QUrl& base_url) override {
        loader_.load(html, base_url);
    }

    void print_to_pdf(const QString& path, const QPageLayout& layout) override {
        page_->printToPdf(path, layout);
    }

    void evaluate_script(const QString& script,
                         std::function<void(const QVariant&)> callback) override {
        // The answer may come after the page (and whoever owns it) is gone.
        page_->runJavaScript(script, [page = QPointer<PdfPage>(this),
                                      callback = std::move(callback)](const QVariant& result) {
            if (page != nullptr && callback) {
                callback(result);
            }
        });
    }

private:
    QWebEnginePage* const page_;
    PageLoader loader_;
};

} // namespace

} // namespace tavrin

extern "C" {

Q_DECL_EXPORT void tavrin_webengine_prepare() {
    // Qt WebEngine shares one OpenGL context with the application, which only
    // works when the attribute is set before the application object exists.
    if (QCoreApplication::instance() == nullptr) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // By default the engine starts a renderer process for every page,
        // each with its own copy of the page libraries' compiled code and
        // heaps: twenty open previews took twenty processes and gigabytes.
        // The previews and the print pages all show the user's own
        // documents, so they share one; the engine reads its flags when it
        // starts, after the application object exists.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--renderer-process-limit")) {
            flags.append(flags.isEmpty() ? "" : " ");
            flags.append(tavrin::renderer_process_limit_flag);
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

Q_DECL_EXPORT tavrin::WebPreview* tavrin_webengine_create_preview(
    QWidget* parent, const QStringList& library_folders) {
    return new tavrin::PreviewView(library_folders, parent);
}

Q_DECL_EXPORT tavrin::WebPdfPage* tavrin_webengine_create_pdf_page(
    QObject* parent, const QStringList& library_folders) {
    return new tavrin::PdfPage(library_folders, parent);
}

} // extern "C"

// The entry points must match the types the program casts them to.
static_assert(
    std::is_same_v<decltype(&tavrin_webengine_prepare), tavrin::webengine_module::PrepareFunction>);
static_assert(std::is_same_v<decltype(&tavrin_webengine_create_preview),
                             tavrin::webengine_module::CreatePreviewFunction>);
static_assert(std::is_same_v<decltype(&tavrin_webengine_create_pdf_page),
                             tavrin::webengine_module::CreatePdfPageFunction>);
