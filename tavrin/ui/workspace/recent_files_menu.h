#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

namespace tavrin {

// The list of recently opened files, most recent first, and the "Recientes"
// submenu that shows it. Every change of the list is stored at once.
class RecentFilesMenu {
public:
    static constexpr int max_files = 15;

    // files: the stored list, kept whole however long it is until the next
    // push. store receives the list after each change; open is what an
    // entry of the menu does with its path.
    RecentFilesMenu(QStringList files, std::function<void(const QStringList&)> store,
                    std::function<void(const QString&)> open);

    const QStringList& files() const { return files_; }
    QMenu* menu() const;

    // Shows the list in the menu, now and after every change.
    void attach(QMenu* menu);
    // Puts the file's canonical path at the head, without a duplicate, and
    // keeps the first max_files.
    void push(const QString& path);
    void clear();
    // Fills the menu again from the list; does nothing before attach().
    void refresh();

private:
    QStringList files_;
    std::function<void(const QStringList&)> store_;
    std::function<void(const QString&)> open_;
    QPointer<QMenu> menu_;
};

} // namespace tavrin
