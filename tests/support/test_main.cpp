/*
 * Gives a test process its own folder, environment and dialog handling before its tests run. The
 * environment step creates the folder and points the home, XDG and settings paths into it; it
 * comes first because Qt reads these variables while the application is built. Loading the web
 * engine follows, also ahead of the application, while the names and the strict dialogs are set
 * once it exists. The folder and the dialog provider are function statics, so both last until the
 * process ends.
 */
#include "test_main.h"

#include "scripted_dialogs.h"
#include "ui/webengine_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace tavrin::testing {

namespace {

// Created on the first call; later calls return the same object, and its destructor deletes the
// folder at exit.
QTemporaryDir& private_folder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tavrin-test-XXXXXX"));
    return folder;
}

void point_at(const char* variable, const QString& path) {
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

// Answers nothing: any dialog that reaches it fails the running test.
class StrictDialogs final : public DialogProvider {
public:
    // qFail records the failure and returns, so the caller still needs an answer. The overrides
    // give what a cancelled dialog would: Cancel, an empty name, nullopt or 0.
    QMessageBox::StandardButton message(QWidget*, const MessageRequest& request) override {
        fail(request.title + QStringLiteral(": ") + request.text);
        return QMessageBox::Cancel;
    }
    QString file_name(QWidget*, const FileDialogRequest& request) override {
        fail(request.caption);
        return {};
    }
    std::optional<QString> text_input(QWidget*, const TextInputRequest& request) override {
        fail(request.title);
        return std::nullopt;
    }
    std::optional<int> int_input(QWidget*, const IntInputRequest& request) override {
        fail(request.title);
        return std::nullopt;
    }
    std::optional<QFont> font(QWidget*, const FontRequest& request) override {
        fail(request.title);
        return std::nullopt;
    }
    int exec(QDialog&) override {
        fail(QStringLiteral("a modal dialog"));
        return 0;
    }

private:
    static void fail(const QString& what) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + what), __FILE__, __LINE__);
    }
};

} // namespace

QString test_root() {
    return private_folder().path();
}

void prepare_test_environment() {
    const QString root = test_root();
    point_at("HOME", root + QStringLiteral("/home"));
    point_at("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    point_at("XDG_DATA_HOME", root + QStringLiteral("/data"));
    point_at("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
    const QString runtime = root + QStringLiteral("/runtime");
    point_at("XDG_RUNTIME_DIR", runtime);
    // The XDG rules ask for a runtime folder that its owner alone can use, and Qt warns about
    // wider permissions.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The same folder as XDG_CONFIG_HOME above. QSettings objects built before this call would
    // keep their old path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       root + QStringLiteral("/config"));
    // Qt WebEngine refuses to start its sandbox as root, which is how CI runs
    // the tests; only then is the sandbox turned off.
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox")) {
            // Flags already set are kept: "--a" becomes "--a --no-sandbox", and an empty variable
            // gets no leading space.
            flags.append(flags.isEmpty() ? "--no-sandbox" : " --no-sandbox");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

bool load_webengine() {
    const WebEngineAvailability result = detect_webengine();
    // Set on failure too, so the flag then says false.
    set_webengine_flag(result.available);
    if (!result.available) {
        std::fprintf(stderr, "The web engine module did not load from %s: %s\n",
                     qPrintable(default_webengine_module_path()), qPrintable(result.reason));
    }
    return result.available;
}

void name_application() {
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
}

void install_strict_dialogs() {
    // Static, so the pointer handed over stays valid after this function returns.
    static StrictDialogs strict;
    set_dialogs(&strict);
}

} // namespace tavrin::testing
