#include "services/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavrin {

QString repo_root() {
    // This file lives in <root>/tavrin/services. The build names that folder:
    // __FILE__ may be relative to the build folder (a compiler cache rewrites
    // it so), which would make the root depend on the working folder.
    QDir dir(QStringLiteral(TAVRIN_SERVICES_DIR));
    dir.cdUp();
    dir.cdUp();
    return dir.absolutePath();
}

QString installed_root(const QString& executable_dir) {
    if (executable_dir.isEmpty()) {
        return {};
    }
    const QString candidate =
        QDir::cleanPath(executable_dir + QStringLiteral("/../share/tavrin"));
    return QFileInfo(candidate).isDir() ? candidate : QString();
}

namespace {

QString current_installed_root() {
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    return installed_root(QCoreApplication::applicationDirPath());
}

} // namespace

QString runtime_root() {
    const QString installed = current_installed_root();
    return installed.isEmpty() ? repo_root() : installed;
}

QString asset_path(const QString& name) {
    return runtime_root() + QStringLiteral("/assets/") + name;
}

bool running_from_checkout() {
    return current_installed_root().isEmpty() &&
           QFileInfo(repo_root() + QStringLiteral("/tavrin/services")).isDir();
}

} // namespace tavrin
