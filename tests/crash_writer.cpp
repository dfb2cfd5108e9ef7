// The crash trials' writer: writes a document over and over through one of
// the program's real write paths until the test kills it. Prints "ready" and
// the microseconds of one write once the first write is done.
//
//   crash_writer save FILE GENERATION       an editor sub-window's save
//   crash_writer autosave FILE GENERATION   the autosave store
//   crash_writer replace FOLDER             replace in files, back and forth
//
// Settings and data go where the environment points (the test gives each
// writer its own folders).
#include "crash_texts.h"
#include "services/autosave.h"
#include "services/search_in_files.h"
#include "ui/dialogs.h"
#include "ui/editor_subwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace tavrin;

namespace {

// No question is expected; one that comes ends the writer instead of
// waiting for an answer nobody gives.
class NoDialogs final : public DialogProvider {
public:
    QMessageBox::StandardButton message(QWidget*, const MessageRequest& request) override {
        quit(request.text);
    }
    QString file_name(QWidget*, const FileDialogRequest& request) override {
        quit(request.caption);
    }
    std::optional<QString> text_input(QWidget*, const TextInputRequest& request) override {
        quit(request.title);
    }
    std::optional<int> int_input(QWidget*, const IntInputRequest& request) override {
        quit(request.title);
    }
    std::optional<QFont> font(QWidget*, const FontRequest& request) override {
        quit(request.title);
    }
    int exec(QDialog&) override { quit(QStringLiteral("a dialog")); }

private:
    [[noreturn]] static void quit(const QString& what) {
        std::fprintf(stderr, "crash_writer: unexpected dialog: %s\n", qPrintable(what));
        std::_Exit(3);
    }
};

// Runs the write once, says how long it took, then runs it for ever.
[[noreturn]] void write_for_ever(const std::function<void()>& write) {
    QElapsedTimer timer;
    timer.start();
    write();
    std::printf("ready %lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
    std::fflush(stdout);
    for (;;) {
        write();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_writer save|autosave FILE GENERATION | replace FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
    static NoDialogs no_dialogs;
    set_dialogs(&no_dialogs);

    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    int generation = argc > 3 ? std::atoi(argv[3]) : 0;
    if (mode == QLatin1String("save")) {
        EditorSubWindow window(path);
        write_for_ever([&] {
            window.editor()->setPlainText(testing::generation_text(++generation));
            window.save();
            if (window.is_modified()) {
                std::_Exit(4);
            }
        });
    }
    if (mode == QLatin1String("autosave")) {
        const AutosaveService store;
        write_for_ever(
            [&] { store.write_autosave(path, testing::generation_text(++generation)); });
    }
    if (mode == QLatin1String("replace")) {
        bool forth = true;
        write_for_ever([&] {
            const QString from = forth ? QStringLiteral("alfa") : QStringLiteral("omega");
            const QString to = forth ? QStringLiteral("omega") : QStringLiteral("alfa");
            ReplaceWorker(path, from, to, true, true).run();
            forth = !forth;
        });
    }
    std::fprintf(stderr, "crash_writer: unknown mode %s\n", argv[1]);
    return 2;
}
