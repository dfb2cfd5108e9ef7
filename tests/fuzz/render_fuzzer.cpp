// libFuzzer target: any bytes through the whole page renderer.
#include "services/markdown_renderer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The renderer asks the offline cache for its folder: keep it out of
    // the user's data.
    const QByteArray scratch = QDir::tempPath().toUtf8() + "/tavrin-fuzz-data";
    setenv("XDG_DATA_HOME", scratch.constData(), 1);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tavrin::MarkdownRenderer renderer;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const tavrin::RenderResult result = renderer.render_html(text);
    // The page always ends with its own body, whatever the document holds.
    if (!result.html.endsWith(QLatin1String("</body></html>"))) {
        std::abort();
    }
    return 0;
}
