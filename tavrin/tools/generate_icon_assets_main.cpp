// Writes assets/tavrin.png and assets/tavrin.ico into the source checkout, or
// into the folder given as the one argument. With --png SIZE FILE, writes the
// icon scaled to SIZE pixels as FILE instead, for the desktop icon theme.
#include "tools/generate_icon_assets.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::strcmp(argv[1], "--png") == 0) {
            bool ok = false;
            const int size = argc == 4 ? QString::fromLocal8Bit(argv[2]).toInt(&ok) : 0;
            if (!ok || size < 1 || size > 256) {
                std::fputs("uso: generate_icon_assets [CARPETA | --png TAMAÑO ARCHIVO]\n", stderr);
                return 2;
            }
            QFile file(QString::fromLocal8Bit(argv[3]));
            const QByteArray png = tavrin::icon::scaled_icon_png(size);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
                throw std::runtime_error("cannot write " + std::string(argv[3]) + ": " +
                                         file.errorString().toStdString());
            }
        } else if (argc > 1) {
            tavrin::icon::generate_icon_assets(QString::fromLocal8Bit(argv[1]));
        } else {
            tavrin::icon::generate_icon_assets();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "generate_icon_assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
