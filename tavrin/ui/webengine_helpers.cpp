#include "ui/webengine_helpers.h"

#include "services/resources.h"
#include "services/vendor_assets.h"
#include "webengine/module_abi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace tavrin {

namespace {

bool flag = false;

// The entry points of the module last loaded successfully.
webengine_module::CreatePreviewFunction create_preview = nullptr;
webengine_module::CreatePdfPageFunction create_pdf_page = nullptr;

// The folder of the running executable. The probe runs before the
// application object exists, so QCoreApplication cannot be asked.
QString executable_dir() {
#ifdef Q_OS_LINUX
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!self.isEmpty()) {
        return QFileInfo(self).absolutePath();
    }
#endif
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return {};
}

// Looks up one entry point; on failure, sets missing to the reason.
template <typename Function>
Function entry_point(QLibrary& library, const char* symbol, QString& missing) {
    const QString before = library.errorString();
    const auto function = reinterpret_cast<Function>(library.resolve(symbol));
    if (function == nullptr) {
        // Some Qt versions leave the error text as it was after a failed
        // look-up; the dynamic loader still holds its own text then.
        missing = library.errorString();
        if (missing == before) {
            missing = QStringLiteral("Cannot resolve symbol \"%1\" in %2")
                          .arg(QString::fromLatin1(symbol), library.fileName());
#ifdef Q_OS_UNIX
            if (const char* text = dlerror()) {
                missing += QStringLiteral(": ") + QString::fromLocal8Bit(text);
            }
#endif
        }
    }
    return function;
}

} // namespace

WebEngineAvailability detect_webengine() {
    return detect_webengine(default_webengine_module_path());
}

WebEngineAvailability detect_webengine(const QString& module_path) {
    QLibrary library(module_path);
    if (!library.load()) {
        return {false, library.errorString()};
    }
    // Nothing is unloaded after a failure: a library that pulled Qt WebEngine
    // in has registered start-up hooks with Qt that must not dangle.
    QString missing;
    const auto prepare = entry_point<webengine_module::PrepareFunction>(
        library, webengine_module::prepare_symbol, missing);
    if (prepare == nullptr) {
        return {false, missing};
    }
    const auto preview = entry_point<webengine_module::CreatePreviewFunction>(
        library, webengine_module::create_preview_symbol, missing);
    if (preview == nullptr) {
        return {false, missing};
    }
    const auto pdf_page = entry_point<webengine_module::CreatePdfPageFunction>(
        library, webengine_module::create_pdf_page_symbol, missing);
    if (pdf_page == nullptr) {
        return {false, missing};
    }
    // The library stays in the process: QLibrary never unloads on its own,
    // and the entry points are used for the rest of the run.
    prepare();
    create_preview = preview;
    create_pdf_page = pdf_page;
    return {true, QString()};
}

QString webengine_module_path(const QString& executable_dir) {
    if (!installed_root(executable_dir).isEmpty()) {
        return QDir::cleanPath(executable_dir + QLatin1Char('/') +
                               QStringLiteral(TAVRIN_WEBENGINE_INSTALLED_MODULE));
    }
    return QStringLiteral(TAVRIN_WEBENGINE_BUILD_MODULE);
}

QString default_webengine_module_path() {
    return webengine_module_path(executable_dir());
}

void set_webengine_flag(bool available) {
    flag = available;
}

bool webengine_flag() {
    return flag;
}

bool prints_with_webengine(const QString& engine) {
    const QString lowered = engine.toLower();
    return (lowered == QLatin1String("webengine") || lowered == QLatin1String("auto")) && flag;
}

namespace {

// The cache (when its folder can be made) and the installed copy: no other
// local script or style sheet loads.
QStringList library_folders() {
    QStringList folders;
    try {
        folders.append(vendor_dir());
    } catch (const std::exception&) {
        // The pages then take their libraries from the installed copy or the CDN.
    }
    if (!installed_libraries_folder().isEmpty()) {
        folders.append(installed_libraries_folder());
    }
    return folders;
}

} // namespace

WebPreview* create_web_preview(QWidget* parent) {
    if (!flag || create_preview == nullptr) {
        return nullptr;
    }
    return create_preview(parent, library_folders());
}

WebPdfPage* create_web_pdf_page(QObject* parent) {
    if (!flag || create_pdf_page == nullptr) {
        return nullptr;
    }
    return create_pdf_page(parent, library_folders());
}

} // namespace tavrin

// The page interface's meta-object is built into this unit, so every program
// that can load the module also carries what the module binds to.
#include "moc_webengine_helpers.cpp"
