#include "startup.h"

#include "services/memory.h"
#include "services/resources.h"
#include "services/settings.h"
#include "services/theme.h"
#include "services/vendor_assets.h"
#include "tools/generate_icon_assets.h"
#include "ui/main_window.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTranslator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QLibrary>
#include <windows.h>
#endif

#include <exception>

namespace tavrin {

namespace {

#ifdef Q_OS_UNIX
// The two ends of the pipe from the signal handler to the event loop.
int signal_fds[2] = {-1, -1};

// Only async-signal-safe calls here: the byte wakes the event loop, which
// does the rest.
void on_termination_signal(int number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signal_fds[0], &byte, 1);
    errno = saved_errno;
}
#endif

} // namespace

StartupPaths detect_startup_paths() {
    const bool from_checkout = running_from_checkout();
    // The build tree's program takes the copy the build laid out beside it.
    const QString libraries = from_checkout ? QStringLiteral(TAVRIN_BUILD_LIBRARIES_DIR)
                                            : runtime_root() + QStringLiteral("/vendor");
    return {runtime_root(), from_checkout, libraries};
}

void set_windows_app_identity() {
#ifdef Q_OS_WIN
    // Looked up at run time: the function is missing on old systems, and any
    // failure only costs the taskbar grouping.
    using SetAppId = HRESULT(WINAPI*)(PCWSTR);
    auto set_app_id = reinterpret_cast<SetAppId>(
        QLibrary::resolve(QStringLiteral("shell32"), "SetCurrentProcessExplicitAppUserModelID"));
    if (set_app_id != nullptr) {
        set_app_id(L"Tavrin");
    }
#endif
}

QString ensure_icon(const StartupPaths& paths) {
    const QString icon = paths.runtime_root + QStringLiteral("/assets/tavrin.png");
    if (!QFileInfo::exists(icon) && paths.from_checkout) {
        try {
            icon::generate_icon_assets(paths.runtime_root);
        } catch (const std::exception&) {
            // Without an icon the windows carry the platform's default one.
        }
    }
    return QFileInfo::exists(icon) ? icon : QString();
}

void name_application() {
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // Ties the windows to the installed menu entry and its icon on desktops
    // that match them by the entry's name (Wayland's application id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tavrin.Tavrin"));
}

QString instance_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void bring_forward(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

std::unique_ptr<MainWindow> start_up(QApplication& app, const StartupPaths& paths) {
    tune_allocator();
    name_application();

    // Qt's own texts (standard buttons, dialog captions) in Spanish, like the
    // rest of the interface; without the translation they stay in English.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }

    set_installed_libraries_folder(paths.libraries);

    const QString icon_path = ensure_icon(paths);
    if (!icon_path.isEmpty()) {
        QApplication::setWindowIcon(QIcon(icon_path));
    }

    auto settings = std::make_unique<SettingsService>();
    const AppPreferences prefs = settings->load_preferences();
    apply_theme(app, prefs.theme());
    if (prefs.font()) {
        QApplication::setFont(*prefs.font());
    }

    auto window = std::make_unique<MainWindow>(std::move(settings), prefs);
    window->restore_window_layout();
    if (!icon_path.isEmpty()) {
        window->setWindowIcon(QIcon(icon_path));
    }
    window->show();
    return window;
}

QString startup_report(const StartupPaths& paths, const MainWindow& window) {
    const auto flag = [](bool value) { return QString::number(value ? 1 : 0); };
    return QStringLiteral("runtime_root=%1\nfrom_checkout=%2\napplication_icon=%3\n"
                          "window_icon=%4\nwebengine=%5\nlibraries=%6\n")
        .arg(paths.runtime_root, flag(paths.from_checkout),
             flag(!QApplication::windowIcon().isNull()), flag(!window.windowIcon().isNull()),
             flag(webengine_flag()), installed_libraries_folder());
}

void close_on_termination_signals(QWidget& window) {
#ifdef Q_OS_UNIX
    if (signal_fds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_fds) != 0) {
        return;
    }
    for (const int fd : signal_fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // A burst of signals must never block the handler.
    ::fcntl(signal_fds[0], F_SETFL, ::fcntl(signal_fds[0], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signal_fds[1], QSocketNotifier::Read, &window);
    const QPointer<QWidget> target(&window);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [target] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signal_fds[1], &byte, 1);
        if (target) {
            target->close();
        }
    });
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
#else
    Q_UNUSED(window);
#endif
}

} // namespace tavrin
