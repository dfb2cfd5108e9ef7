#include "ui/webengine_helpers.h"

namespace tavrin {

namespace {
bool flag = false;
} // namespace

WebEngineAvailability detect_webengine() {
    return detect_webengine(default_webengine_module_path());
}

WebEngineAvailability detect_webengine(const QString& module_path) {
    Q_UNUSED(module_path);
    return {false, QStringLiteral("the web engine module is not built yet")};
}

QString default_webengine_module_path() {
    return {};
}

void set_webengine_flag(bool available) {
    flag = available;
}

bool webengine_flag() {
    return flag;
}

WebPreview* create_web_preview(QWidget*) {
    return nullptr;
}

WebPdfPage* create_web_pdf_page(QObject*) {
    return nullptr;
}

} // namespace tavrin
