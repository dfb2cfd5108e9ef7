/*
 * Holds the list of paths and rebuilds the whole menu from it. A push or a clear changes the list,
 * passes it to the store callback and then refreshes the menu, so the two stay in step.
 */
#include "ui/workspace/recent_files_menu.h"

#include "services/file_paths.h"

#include <QAction>
#include <QMenu>

namespace tavrin {

RecentFilesMenu::RecentFilesMenu(QStringList files, std::function<void(const QStringList&)> store,
                                 std::function<void(const QString&)> open)
    : files_(std::move(files))
    , store_(std::move(store))
    , open_(std::move(open)) {}

QMenu* RecentFilesMenu::menu() const {
    return menu_;
}

void RecentFilesMenu::attach(QMenu* menu) {
    menu_ = menu;
    refresh();
}

void RecentFilesMenu::push(const QString& path) {
    const QString key = canonical_path(path);
    // Removing before prepending moves a known path to the head. With 15 files, a known path
    // leaves 15, while a new one makes 16 and the last is cut.
    files_.removeAll(key);
    files_.prepend(key);
    if (files_.size() > max_files) {
        files_.resize(max_files);
    }
    store_(files_);
    refresh();
}

void RecentFilesMenu::clear() {
    files_.clear();
    store_(files_);
    refresh();
}

void RecentFilesMenu::refresh() {
    QMenu* menu = menu_;
    // Null before attach and again once the menu has been deleted.
    if (menu == nullptr) {
        return;
    }
    menu->clear();
    if (files_.isEmpty()) {
        menu->addAction(QStringLiteral("(vacío)"))->setEnabled(false);
        return;
    }
    for (const QString& path : files_) {
        // A lone '&' in a label would turn into a mnemonic and vanish.
        QString label = path;
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The path is captured by value, since files_ changes under the menu; this object must
        // outlive the entries.
        menu->addAction(label, menu, [this, path] { open_(path); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Limpiar"), menu, [this] { clear(); });
}

} // namespace tavrin
