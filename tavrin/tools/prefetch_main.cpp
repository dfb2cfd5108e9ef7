// tavrin-prefetch [BASE_URL]: fills the offline copy of the page libraries in
// the application data folder, with the fonts that KaTeX's style sheet names,
// so that previews and exports work without a network. Downloads from the
// CDN, or from BASE_URL, a mirror that serves the same /npm/... paths. Prints each file it wrote,
// one per line, as it goes; on a failure prints it and exits with status 1. --help prints the
// usage; an unknown option or a second argument is a usage error, status 2.
#include "services/vendor_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

constexpr char usage[] =
    "uso: tavrin-prefetch [URL_BASE]\n"
    "\n"
    "Descarga a la caché offline las bibliotecas de las páginas (KaTeX,\n"
    "highlight.js, Mermaid) y las fuentes de KaTeX que aún faltan, desde la\n"
    "CDN o desde URL_BASE,\n"
    "un espejo http:// o https:// que sirva las mismas rutas /npm/...\n"
    "Escribe cada archivo descargado, uno por línea.\n"
    "\n"
    "Opciones:\n"
    "  -h, --help  muestra esta ayuda y termina\n"
    "\n"
    "Estado de salida: 0 si la caché queda completa, 1 si falla una descarga,\n"
    "2 si la línea de órdenes no es válida.\n";

bool is_help(const QString& argument) {
    return argument == QLatin1String("-h") || argument == QLatin1String("--help");
}

void print_line(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The names place the application data folder, as in the program.
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 1 && is_help(arguments.first())) {
        std::fputs(usage, stdout);
        return 0;
    }
    for (const QString& argument : arguments) {
        // "-" alone is no option, but it is no URL either; the URL check says so.
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-')) && !is_help(argument)) {
            print_line(stderr,
                       QStringLiteral("tavrin-prefetch: opción desconocida: %1").arg(argument));
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (arguments.size() > 1) {
        print_line(stderr,
                   QStringLiteral("tavrin-prefetch: sobra el argumento: %1").arg(arguments.at(1)));
        std::fputs(usage, stderr);
        return 2;
    }
    tavrin::PrefetchOptions options;
    if (arguments.size() == 1) {
        const QUrl base(arguments.first(), QUrl::StrictMode);
        if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment() ||
            (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https"))) {
            print_line(
                stderr,
                QStringLiteral("tavrin-prefetch: URL base no válida: %1").arg(arguments.first()));
            std::fputs(usage, stderr);
            return 2;
        }
        options.base_url = base.toString();
    }
    options.on_written = [](const QString& path) {
        print_line(stdout, QDir::toNativeSeparators(path));
    };

    try {
        const QString data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (tavrin::prefetch_assets(data_dir, options).isEmpty()) {
            print_line(stderr, QStringLiteral("tavrin-prefetch: la caché ya estaba completa en %1")
                                   .arg(QDir::toNativeSeparators(tavrin::vendor_dir(data_dir))));
        }
    } catch (const std::exception& error) {
        print_line(stderr,
                   QStringLiteral("tavrin-prefetch: %1").arg(QString::fromStdString(error.what())));
        return 1;
    }
    return 0;
}
