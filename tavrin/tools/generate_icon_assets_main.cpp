// Writes assets/tavrin.png and assets/tavrin.ico into the source checkout, or
// into the folder given as the one argument.
#include "tools/generate_icon_assets.h"

#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        if (argc > 1) {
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
