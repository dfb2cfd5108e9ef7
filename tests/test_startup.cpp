// Start-up: resource paths, the installed layout, stored preferences and a second instance.
#include "services/instance_guard.h"
#include "services/resources.h"
#include "services/settings.h"
#include "startup.h"
#include "ui/main_window.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tavrin;

namespace {

// What a crash leaves: a socket file that nobody listens on any more.
void leave_dead_socket(const QString& path) {
    // The socket is bound but not told to listen. Closing the descriptor does not remove the file
    // that bind created, so the path stays and connections to it are refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The braces zero the whole structure. The copy below leaves out the terminating NUL, so the
    // path ends correctly only because the bytes after it are already zero. The path must
    // therefore be shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), name.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace

// Exercises the steps between launching the program and having a usable window: finding the
// resource folders, making the icon, applying stored preferences and yielding to an instance that
// already runs. Path and icon tests call the helper functions directly on temporary folders. The
// preference tests fill QSettings first and then run start_up on the real application object. The
// instance tests put two InstanceGuard objects on one folder within this process. QSettings and
// the application object are shared by all the tests, and only the settings are cleared between
// them.
class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    void resource_paths() {
        // The checkout root holds the package folder and this test's source,
        // whatever the working folder (__FILE__ may be relative to the build).
        QVERIFY(QDir::isAbsolutePath(repo_root()));
        // Two files known to be in the source tree show that the root is the right folder and not
        // just some absolute path.
        QVERIFY(QFileInfo(repo_root() + QStringLiteral("/tests/test_startup.cpp")).isFile());
        QVERIFY(QFileInfo(repo_root() + QStringLiteral("/tavrin/main.cpp")).isFile());
        // The test binaries run from the build tree, not from an installation.
        QCOMPARE(runtime_root(), repo_root());
        QVERIFY(running_from_checkout());
        QCOMPARE(asset_path(QStringLiteral("tavrin.png")),
                 repo_root() + QStringLiteral("/assets/tavrin.png"));
        QCOMPARE(asset_path(QStringLiteral("nada.png")),
                 repo_root() + QStringLiteral("/assets/nada.png"));
    }

    void installed_layout() {
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        // A bin folder alone does not make an installation: the result stays empty until
        // share/tavrin exists beside it. For a prefix P, P/bin then leads to P/share/tavrin.
        QCOMPARE(installed_root(bin), QString());
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/tavrin")));
        QCOMPARE(installed_root(bin), prefix.filePath(QStringLiteral("share/tavrin")));
        QCOMPARE(installed_root(QString()), QString());
    }

    // The first three columns set the scene and the last says whether a path to an icon should
    // come back. An icon is drawn only for a checkout that lacks one and whose assets folder can
    // be created.
    void icon_cases_data() {
        QTest::addColumn<bool>("from_checkout");
        QTest::addColumn<bool>("icon_present");
        QTest::addColumn<bool>("assets_blocked");
        QTest::addColumn<bool>("expect_icon");
        QTest::newRow("checkout without icon draws it") << true << false << false << true;
        QTest::newRow("checkout with icon") << true << true << false << true;
        QTest::newRow("installed without icon draws nothing") << false << false << false << false;
        QTest::newRow("generator fails quietly") << true << false << true << false;
    }

    void icon_cases() {
        QFETCH(bool, from_checkout);
        QFETCH(bool, icon_present);
        QFETCH(bool, assets_blocked);
        QFETCH(bool, expect_icon);
        QTemporaryDir root;
        const QString icon = root.filePath(QStringLiteral("assets/tavrin.png"));
        if (icon_present) {
            QVERIFY(QDir(root.path()).mkpath(QStringLiteral("assets")));
            QFile file(icon);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // These bytes are not an image on purpose: if the generator ran over an existing icon,
            // the comparison at the end would show it.
            file.write("not generated");
        }
        if (assets_blocked) {
            // An empty regular file takes the name that the folder needs, so creating the folder
            // fails. Permissions would not do, as root passes over them.
            QFile blocker(root.filePath(QStringLiteral("assets")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QString found = ensure_icon({root.path(), from_checkout});
        // Failure and "nothing to draw" look the same to the caller: an empty path and no
        // exception.
        QCOMPARE(found, expect_icon ? icon : QString());
        if (icon_present) {
            QFile file(icon);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("not generated"));
        } else if (expect_icon) {
            // The exact size pins the generator's output, so a change to the drawing or to its
            // encoding needs a new number here. Only the row for a checkout without an icon gets
            // this far.
            QCOMPARE(QFileInfo(icon).size(), 1674);
            QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("assets/tavrin.ico"))));
        }
    }

    void starts_with_stored_preferences() {
        {
            // The preferences have to be stored before start_up runs, as it is start_up that
            // applies them. The block also ends this service before the window creates its own
            // view of the settings.
            SettingsService settings;
            settings.save_theme(QStringLiteral("Dark"));
            settings.save_mdi_mode(QStringLiteral("SubWindows"));
            QFont font(QStringLiteral("DejaVu Serif"));
            font.setPointSize(15);
            settings.save_font(font);
        }
        QTemporaryDir root;
        // The cast must succeed because the result is dereferenced at once, so the test main has
        // to create a QApplication and not a plainer application object.
        auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
        // The flag marks the temporary folder as a checkout, which is what makes start_up draw the
        // icon that is checked below.
        const auto window = start_up(app, {root.path(), true});
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavrin"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tavrin"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Tavrin"));
        // The name of the installed menu entry, which desktops match windows by.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.tavrin.Tavrin"));
        // The icon was drawn before the window came up and is used at once.
        QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("assets/tavrin.png"))));
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!window->windowIcon().isNull());
        // This is the window colour of the stored "Dark" theme, so a changed palette has to be
        // changed here too.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(37, 37, 38));
        QCOMPARE(QApplication::font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(QApplication::font().pointSize(), 15);
        QCOMPARE(window->preferences().mdi_mode(), QStringLiteral("SubWindows"));
        QCOMPARE(window->mdi_area()->viewMode(), QMdiArea::SubWindowView);
        // Qt's standard buttons speak Spanish too.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("Cancelar"));
    }

    void second_instance_brings_the_first_forward_data() {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QString>("left");
        QTest::newRow("clean folder") << QString() << QString();
        QTest::newRow("socket left by a crash") << QString() << QStringLiteral("socket");
        QTest::newRow("lock left by a crash") << QString() << QStringLiteral("lock");
        // With 120 characters in one folder name, the full path exceeds what sun_path can hold
        // (108 bytes on Linux). The guard must still claim the folder, which nothing in this test
        // creates.
        QTest::newRow("folder too deep for a socket path")
            << QString(120, QLatin1Char('d')) << QString();
    }

    void second_instance_brings_the_first_forward() {
        QFETCH(QString, subfolder);
        QFETCH(QString, left);
        QTemporaryDir dir;
        const QString folder = dir.filePath(subfolder);
        if (left == QLatin1String("socket")) {
            // This guard exists just to ask for the name and does not claim anything, so the dead
            // socket is in place before the first real claim.
            leave_dead_socket(InstanceGuard(folder).server_name());
        } else if (left == QLatin1String("lock")) {
            // A process number that no process can have.
            QFile lock(InstanceGuard(folder).lock_path());
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write("999999999\nTavrin\n\n");
        }
        // Held by pointer so that the first instance can be ended in the middle of the test.
        auto first = std::make_unique<InstanceGuard>(folder);
        QVERIFY(first->claim());
        // The spy has to be connected before the second claim, or the signal that claim causes
        // could be missed.
        QSignalSpy asked(first.get(), &InstanceGuard::activation_requested);
        InstanceGuard second(folder);
        // A refused claim does two things: it returns false and it asks the running instance to
        // come forward. The wait below runs the event loop so that the request can reach the first
        // guard in this same thread.
        QVERIFY(!second.claim());
        QVERIFY(asked.wait(tavrin::testing::outcome_ms));
        // Once the first has ended, the next start is the first again.
        first.reset();
        // The second guard is still alive here, so its refused claim must not have left it holding
        // anything.
        QVERIFY(InstanceGuard(folder).claim());
    }

    void unparsable_font_keeps_the_default() {
        QSettings().setValue(QStringLiteral("ui/font"), QString());
        // The application font outlives a test. When the stored-preferences test has run before,
        // this is DejaVu Serif at 15 points and not Qt's own default, so the comparison is with
        // the current font and not with a fixed one.
        const QFont before = QApplication::font();
        QTemporaryDir root;
        auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
        const auto window = start_up(app, {root.path(), false});
        QCOMPARE(QApplication::font(), before);
        QVERIFY(window->isVisible());
    }
};

TAVRIN_TEST_MAIN(TestStartup)
#include "test_startup.moc"
