// A program whose main window has one document with unsaved text, set up to
// close on termination signals as the real program is; it says "ready" once
// it waits in its event loop. The main window test sends it the signals.
#include "services/file_paths.h"
#include "services/settings.h"
#include "startup.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"

#include "test_main.h"

#include <QApplication>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The environment (settings and data folders) is the parent test's.
    tavrin::testing::name_application();
    if (argc < 2) {
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    tavrin::MainWindow window(std::make_unique<tavrin::SettingsService>(),
                              tavrin::AppPreferences());
    tavrin::close_on_termination_signals(window);
    window.show();
    window.open_file(path);
    tavrin::EditorSubWindow* editor = window.editor_for(tavrin::canonical_path(path));
    if (editor == nullptr) {
        return 3;
    }
    editor->editor()->textCursor().insertText(QStringLiteral("sin guardar "));
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
