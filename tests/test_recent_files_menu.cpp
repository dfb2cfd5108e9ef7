// The recent-files list and its "Recientes" submenu: order, length, paths in
// canonical form, what is stored and what the entries do.
#include "services/settings.h"
#include "test_main.h"
#include "ui/workspace/recent_files_menu.h"
#include "window_helpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::action_labelled;
using tavrin::testing::texts;

namespace {

QStringList stored_recent_files() {
    return SettingsService().load_preferences().recent_files();
}

// The list over the test's settings store, shown in its own menu; the paths
// its entries open are kept in opened.
struct RecentList {
    explicit RecentList(const QStringList& stored = {})
        : recent(
              stored, [](const QStringList& files) { SettingsService().save_recent_files(files); },
              [this](const QString& path) { opened.append(path); }) {
        recent.attach(&menu);
    }

    QMenu menu;
    QStringList opened;
    RecentFilesMenu recent;
};

} // namespace

class TestRecentFilesMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    void recent_files_list() {
        QTemporaryDir folder;
        QStringList paths;
        for (int i = 0; i < 16; ++i) {
            paths.append(folder.filePath(QStringLiteral("nota%1.md").arg(i)));
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        RecentList list;
        RecentFilesMenu& recent = list.recent;
        QCOMPARE(texts(recent.menu()->actions()), QStringList{QStringLiteral("(vacío)")});
        QVERIFY(!recent.menu()->actions()[0]->isEnabled());

        for (const QString& path : paths) {
            recent.push(path);
        }
        QCOMPARE(recent.files().size(), 15);
        QCOMPARE(recent.files().first(), paths[15]);
        QCOMPARE(recent.files().last(), paths[1]);
        QCOMPARE(stored_recent_files(), recent.files());

        // Again, through a path spelt another way: moved to the front, no
        // duplicate.
        recent.push(folder.path() + QStringLiteral("/./sub/../nota5.md"));
        QCOMPARE(recent.files().size(), 15);
        QCOMPARE(recent.files().first(), paths[5]);
        QCOMPARE(recent.files().count(paths[5]), 1);
        QCOMPARE(stored_recent_files(), recent.files());

        QStringList menu = recent.files();
        menu << QStringLiteral("---") << QStringLiteral("Limpiar");
        QCOMPARE(texts(recent.menu()->actions()), menu);

        // An entry opens its file.
        action_labelled(recent.menu(), paths[2])->trigger();
        QCOMPARE(list.opened, QStringList{paths[2]});

        action_labelled(recent.menu(), QStringLiteral("Limpiar"))->trigger();
        QVERIFY(recent.files().isEmpty());
        QVERIFY(stored_recent_files().isEmpty());
        QCOMPARE(texts(recent.menu()->actions()), QStringList{QStringLiteral("(vacío)")});
    }

    void recent_files_canonical_and_long_lists() {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("real.md"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString link = folder.filePath(QStringLiteral("link.md"));
        QVERIFY(QFile::link(target, link));

        QStringList stored;
        for (int i = 0; i < 20; ++i) {
            stored.append(QStringLiteral("/viejo/%1.md").arg(i));
        }
        RecentList list(stored);
        RecentFilesMenu& recent = list.recent;
        // A longer stored list is shown whole until the next push.
        QCOMPARE(recent.files(), stored);
        QCOMPARE(recent.menu()->actions().size(), 22);

        recent.push(link);
        QCOMPARE(recent.files().size(), 15);
        QCOMPARE(recent.files().first(), QFileInfo(target).canonicalFilePath());
        recent.push(QDir(folder.path()).relativeFilePath(target));
        QCOMPARE(recent.files().size(), 15);

        // A path that does not exist is kept in its absolute form.
        recent.push(QStringLiteral("/no/existe/../nota.md"));
        QCOMPARE(recent.files().first(), QStringLiteral("/no/nota.md"));

        // A path with '&' keeps its ampersand on screen.
        recent.push(QStringLiteral("/tmp/a&b.md"));
        QCOMPARE(recent.menu()->actions().first()->text(), QStringLiteral("/tmp/a&&b.md"));
        QCOMPARE(recent.menu()->actions().first()->iconText(), QStringLiteral("/tmp/a&b.md"));
    }

    // Before it has a menu the list still keeps and stores its files.
    void list_without_a_menu() {
        RecentFilesMenu recent(
            {}, [](const QStringList& files) { SettingsService().save_recent_files(files); },
            [](const QString&) {});
        recent.push(QStringLiteral("/a.md"));
        QCOMPARE(recent.files(), QStringList{QStringLiteral("/a.md")});
        QCOMPARE(stored_recent_files(), recent.files());
        QVERIFY(recent.menu() == nullptr);
    }
};

TAVRIN_TEST_MAIN(TestRecentFilesMenu)
#include "test_recent_files_menu.moc"
