// Large and hostile inputs, through the real windows: opening, typing in,
// going to the end of and saving a 10 MB Markdown document, a 50 MB file of
// one line and a line as long as the editor takes (kind 0, 1, 2); a workspace of 100,000 files and
// one of 20,000 folders (the tree filling, and the freeze when something changes inside); a
// workspace holding a loop of links and a link to "/" (listing for the tree's watcher, search in
// files and the directory export must end); a large document exported to a native PDF, to HTML
// and copied as HTML, from the command to the prompt that reports it; the text-browser preview
// of a 1 MB document; "Reemplazar todo" in it.
//
// Every figure is one run. "loaded_ms" is the time until the text is in the
// editor. "stall_ms" is the longest time the window's event
// loop went without serving a 5 ms heartbeat: the longest freeze the user
// sees. Memory is the process's resident set above what it held before.
// Runs headless with its settings and data in a temporary folder; the large
// files go to TAVRIN_BENCH_SCRATCH when set (it should have a few hundred MB).
#include "bench_support.h"
#include "services/search_in_files.h"
#include "services/text_stats.h"
#include "services/workspace_files.h"
#include "ui/editor_subwindow.h"
#include "ui/file_model.h"
#include "ui/find_replace_dialog.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <memory>

using tavrin::bench::thread_cpu_ms;

namespace {

QTemporaryDir* scratch = nullptr;

double resident_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0.0;
}

struct Watch {
    double elapsed_ms = 0.0;
    double stall_ms = 0.0;
    // The window thread's processor time inside its longest freeze: the
    // freeze's own cost, whatever else the machine is doing.
    double stall_cpu_ms = 0.0;
    bool done = false;
};


// Runs the window's event loop until `done` holds (then once more for what
// it set off) or the limit passes, measuring the longest freeze.
Watch run_loop(const std::function<bool()>& done, int limit_ms) {
    Watch watch;
    QElapsedTimer total;
    total.start();
    QElapsedTimer gap;
    gap.start();
    double gap_cpu = thread_cpu_ms();
    const auto measure_gap = [&] {
        const double gap_ms = double(gap.nsecsElapsed()) / 1e6;
        if (gap_ms > watch.stall_ms) {
            watch.stall_ms = gap_ms;
            watch.stall_cpu_ms = thread_cpu_ms() - gap_cpu;
        }
    };
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        measure_gap();
        gap.restart();
        gap_cpu = thread_cpu_ms();
    });
    beat.start();
    while (total.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (done && done()) {
            watch.done = true;
            break;
        }
    }
    measure_gap();
    watch.elapsed_ms = double(total.nsecsElapsed()) / 1e6;
    return watch;
}

// Lets the loop run for a while: timers that typing set off, late layout.
Watch settle(int ms) {
    return run_loop({}, ms);
}

double last_cpu_ms = 0.0; // of the last timed_ms

double timed_ms(const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    const double cpu_start = thread_cpu_ms();
    step();
    last_cpu_ms = thread_cpu_ms() - cpu_start;
    return double(clock.nsecsElapsed()) / 1e6;
}

QString scratch_folder() {
    const QString chosen = qEnvironmentVariable("TAVRIN_BENCH_SCRATCH");
    return chosen.isEmpty() ? scratch->path() : chosen;
}

// Plain Markdown of about `bytes` bytes: headings, paragraphs with emphasis,
// code and links, lists and fenced code.
QString markdown_text(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 1024);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Sección %1\n\n"
                               "Un párrafo con *énfasis*, **negrita**, `código` y un "
                               "[enlace](https://example.org/%1); la niña y el ñandú.\n\n"
                               "- elemento uno\n- elemento dos\n\n"
                               "```python\ndef f%1(x):\n    return x * %1\n```\n\n")
                    .arg(i);
    }
    return text;
}

// One line of prose with emphasis and links and no line break, as a minified
// or generated file has.
QByteArray one_line(qsizetype bytes) {
    const QByteArray piece = "palabra *énfasis* **negrita** [enlace](https://example.org) `c` ";
    QByteArray line;
    line.reserve(bytes + piece.size());
    while (line.size() < bytes) {
        line += piece;
    }
    return line;
}

QString large_file(int kind) {
    const QString names[] = {QStringLiteral("/grande-10mb.md"),
                             QStringLiteral("/una-linea-50mb.md"),
                             QStringLiteral("/linea-maxima.md")};
    const QString path = scratch_folder() + names[kind];
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        if (kind == 0) {
            file.write(markdown_text(10 * 1000 * 1000).toUtf8());
        } else if (kind == 1) {
            file.write(one_line(50 * 1000 * 1000));
        } else {
            file.write("# Título\n\n" +
                       one_line(tavrin::max_editor_line).left(tavrin::max_editor_line) + "\n");
        }
    }
    return path;
}

// kind 0: a 10 MB Markdown document; kind 1: a 50 MB file of one line; kind
// 2: a line as long as the editor takes.
void large_document(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const QString path = large_file(kind);
    const double size_mb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        const double before_mb = resident_mb();
        std::unique_ptr<tavrin::EditorSubWindow> editor;
        std::string failure;
        const double open_ms = timed_ms([&] {
            try {
                editor = std::make_unique<tavrin::EditorSubWindow>(path);
                editor->resize(1200, 800);
                editor->show();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        });
        state.counters["open_ms"] = open_ms;
        state.counters["open_cpu_ms"] = last_cpu_ms;
        if (!editor) {
            state.counters["refused"] = 1;
            state.SetLabel("not opened: " + failure);
            continue;
        }
        // A large text goes in off the window's thread: the editor is usable
        // once it is there.
        const Watch loading = run_loop([&] { return !editor->is_loading(); }, 120000);
        state.counters["loaded_ms"] = open_ms + loading.elapsed_ms;
        state.counters["load_stall_ms"] = loading.stall_ms;
        const Watch opened = settle(1500);
        state.counters["after_open_stall_ms"] = opened.stall_ms;
        state.counters["read_only"] = editor->editor()->isReadOnly() ? 1 : 0;
        const double open_mb = resident_mb() - before_mb;
        state.counters["memory_mb"] = open_mb;
        state.counters["memory_x_size"] = open_mb / size_mb;

        QTextEdit* text = editor->editor();
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(text->document()->characterCount() / 2);
        text->setTextCursor(cursor);
        QCoreApplication::processEvents();
        state.counters["keystroke_ms"] = timed_ms([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(text, &press);
            QApplication::sendEvent(text, &release);
            QCoreApplication::processEvents();
        });
        state.counters["keystroke_cpu_ms"] = last_cpu_ms;
        // The counts, the outline and autosave follow a pause in typing.
        state.counters["after_keystroke_stall_ms"] = settle(1200).stall_ms;
        state.counters["to_end_ms"] = timed_ms([&] {
            text->moveCursor(QTextCursor::End);
            QCoreApplication::processEvents();
        });
        state.counters["to_end_cpu_ms"] = last_cpu_ms;
        state.counters["save_ms"] = timed_ms([&] { editor->save(); });
        state.counters["saved"] = editor->is_modified() ? 0 : 1;
        state.counters["peak_memory_x_size"] = (resident_mb() - before_mb) / size_mb;
        editor.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(large_document)
    ->ArgName("kind")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Generated Markdown of about `mb` MB, written once into the scratch folder.
QString markdown_file(int mb) {
    const QString path = scratch_folder() + QStringLiteral("/exportar-%1mb.md").arg(mb);
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(markdown_text(mb * 1000 * 1000).toUtf8());
    }
    return path;
}

// Shows the editor and lets it take its text in, lay out the first screen
// and count, as a user finds it some seconds after opening.
void show_loaded(tavrin::EditorSubWindow& editor) {
    editor.resize(1200, 800);
    editor.show();
    run_loop([&] { return !editor.is_loading(); }, 120000);
    settle(1500);
}

// A Markdown document of `mb` MB exported: kind 0 a native PDF, 1 HTML, 2
// HTML copied to the clipboard. Qt's rich-text document takes minutes to
// take in a page of 10 MB with a distinct link in every section, so the
// native PDF runs at 1 MB.
void export_large_document(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int mb = static_cast<int>(state.range(1));
    tavrin::EditorSubWindow editor(markdown_file(mb));
    show_loaded(editor);
    const QString out = scratch_folder() + (kind == 0 ? QStringLiteral("/grande.pdf")
                                                      : QStringLiteral("/grande.html"));
    for (auto _ : state) {
        double command_ms = 0.0;
        tavrin::bench::AnswerExport answers(out);
        const Watch watch = run_loop(
            [&] {
                if (command_ms == 0.0) {
                    command_ms = timed_ms([&] {
                        kind == 0   ? editor.export_pdf()
                        : kind == 1 ? editor.export_html()
                                    : editor.copy_html();
                    });
                }
                return answers.reported();
            },
            600000);
        state.counters["command_ms"] = command_ms;
        state.counters["reported_ms"] = watch.elapsed_ms;
        state.counters["stall_ms"] = std::max(watch.stall_ms, command_ms);
        state.counters["stall_cpu_ms"] = watch.stall_cpu_ms;
        state.counters["exported"] = watch.done && answers.failure.isEmpty() ? 1 : 0;
    }
}
BENCHMARK(export_large_document)
    ->ArgNames({"kind", "mb"})
    ->Args({0, 1})
    ->Args({1, 10})
    ->Args({2, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The text-browser preview (no web engine) of a 1 MB document: from the
// preview tab chosen to the page shown in it.
void text_preview_large_document(benchmark::State& state) {
    const QString path = markdown_file(1);
    for (auto _ : state) {
        tavrin::EditorSubWindow editor(path);
        show_loaded(editor);
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        if (browser == nullptr) {
            state.SkipWithError("the preview is not the text browser");
            return;
        }
        editor.tabs()->setCurrentIndex(1);
        const Watch shown = run_loop([&] { return !browser->document()->isEmpty(); }, 600000);
        state.counters["shown_ms"] = shown.elapsed_ms;
        state.counters["stall_ms"] = shown.stall_ms;
        state.counters["stall_cpu_ms"] = shown.stall_cpu_ms;
        state.counters["after_stall_ms"] = settle(3000).stall_ms;
    }
}
BENCHMARK(text_preview_large_document)->Iterations(1)->Unit(benchmark::kMillisecond);

// "Reemplazar todo" of a letter in a 1 MB document: tens of thousands of
// replacements in one undo step, the colours and layout redone after it.
void replace_all_large_document(benchmark::State& state) {
    const QString path = markdown_file(1);
    for (auto _ : state) {
        tavrin::EditorSubWindow editor(path);
        show_loaded(editor);
        tavrin::FindReplaceDialog dialog(&editor, editor.editor());
        const QList<QLineEdit*> fields = dialog.findChildren<QLineEdit*>();
        fields.at(0)->setText(QStringLiteral("e"));
        fields.at(1)->setText(QStringLiteral("E"));
        const tavrin::bench::AnswerExport answers{QString()};
        state.counters["replace_ms"] = timed_ms([&] { dialog.replace_all(); });
        state.counters["replace_cpu_ms"] = last_cpu_ms;
        state.counters["after_stall_ms"] = settle(1500).stall_ms;
        state.SetLabel(answers.information.toStdString());
        // The document is left unsaved: closing asks nothing of the bench.
        editor.editor()->document()->setModified(false);
    }
}
BENCHMARK(replace_all_large_document)->Iterations(1)->Unit(benchmark::kMillisecond);

// kind 0: 100,000 Markdown files in one folder; kind 1: 20,000 folders (200
// with 100 each), one file in each.
QString large_workspace(int kind) {
    const QString root =
        scratch_folder() + (kind == 0 ? QStringLiteral("/archivos") : QStringLiteral("/carpetas"));
    if (QDir(root).exists()) {
        return root;
    }
    QDir().mkpath(root);
    if (kind == 0) {
        for (int i = 0; i < 100000; ++i) {
            QFile(QStringLiteral("%1/nota%2.md").arg(root).arg(i, 6, 10, QLatin1Char('0')))
                .open(QIODevice::WriteOnly);
        }
    } else {
        for (int i = 0; i < 200; ++i) {
            for (int j = 0; j < 100; ++j) {
                const QString folder =
                    QStringLiteral("%1/grupo%2/carpeta%3").arg(root).arg(i).arg(j);
                QDir().mkpath(folder);
                QFile(folder + QStringLiteral("/nota.md")).open(QIODevice::WriteOnly);
            }
        }
    }
    return root;
}

void large_workspace_tree(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const QString root = QFileInfo(large_workspace(kind)).canonicalFilePath();
    const int expected = kind == 0 ? 100000 : 200;
    // The tree sorts names by the locale's collation, as its Spanish-speaking
    // users have it (the C locale compares far faster).
    const QLocale before_locale;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    for (auto _ : state) {
        tavrin::MainWindow window(std::make_unique<tavrin::SettingsService>(),
                                  tavrin::AppPreferences());
        window.resize(1200, 800);
        window.show();
        QCoreApplication::processEvents();
        const double before_mb = resident_mb();
        tavrin::MarkdownFileSystemModel* model = window.fs_model();
        double open_ms = 0.0;
        open_ms = timed_ms([&] { window.open_directory_path(root); });
        const double open_cpu_ms = last_cpu_ms;
        state.counters["open_ms"] = open_ms;
        const Watch filled =
            run_loop([&] { return model->rowCount(model->index(root)) >= expected; }, 120000);
        state.counters["filled_ms"] = open_ms + filled.elapsed_ms;
        // The rows come before the model sorts them.
        const Watch sorted = settle(1500);
        const Watch& fill_freeze = filled.stall_ms > sorted.stall_ms ? filled : sorted;
        state.counters["fill_stall_ms"] = std::max(open_ms, fill_freeze.stall_ms);
        state.counters["fill_stall_cpu_ms"] =
            open_ms > fill_freeze.stall_ms ? open_cpu_ms : fill_freeze.stall_cpu_ms;
        state.counters["filled"] = filled.done ? 1 : 0;
        state.counters["scroll_to_end_ms"] = timed_ms([&] {
            window.tree()->scrollToBottom();
            QCoreApplication::processEvents();
        });
        state.counters["scroll_to_end_cpu_ms"] = last_cpu_ms;
        state.counters["watched_folders"] = window.watched_folders().size();
        // Another program adds a note (or a folder) inside: the tree shows it.
        const QString added =
            kind == 0 ? root + QStringLiteral("/añadida.md") : root + QStringLiteral("/añadida");
        if (kind == 0) {
            QFile(added).open(QIODevice::WriteOnly);
        } else {
            QDir().mkpath(added);
        }
        const Watch shown =
            run_loop([&] { return model->rowCount(model->index(root)) >= expected + 1; }, 60000);
        // The refresh of the tree follows the watcher's notice by 350 ms.
        const Watch after = settle(1500);
        QDir().rmdir(added);
        QFile::remove(added);
        state.counters["change_shown_ms"] = shown.elapsed_ms;
        state.counters["change_shown"] = shown.done ? 1 : 0;
        const Watch& change_freeze = shown.stall_ms > after.stall_ms ? shown : after;
        state.counters["change_stall_ms"] = change_freeze.stall_ms;
        state.counters["change_stall_cpu_ms"] = change_freeze.stall_cpu_ms;
        state.counters["memory_mb"] = resident_mb() - before_mb;
        settle(1500);
    }
    QLocale::setDefault(before_locale);
}
BENCHMARK(large_workspace_tree)
    ->ArgName("folders_20000")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A loop of links and a link to "/" beside two notes: every listing ends
// with the two notes only.
void hostile_links(benchmark::State& state) {
    const QString root = scratch_folder() + QStringLiteral("/enlaces");
    QDir().mkpath(root + QStringLiteral("/sub"));
    QFile(root + QStringLiteral("/a.md")).open(QIODevice::WriteOnly);
    QFile(root + QStringLiteral("/sub/b.md")).open(QIODevice::WriteOnly);
    QFile::link(root, root + QStringLiteral("/sub/bucle"));
    QFile::link(QStringLiteral("/"), root + QStringLiteral("/raiz"));
    for (auto _ : state) {
        state.counters["list_markdown_ms"] = timed_ms(
            [&] { state.counters["markdown_files"] = tavrin::list_markdown_files(root).size(); });
        state.counters["list_folders_ms"] = timed_ms([&] {
            state.counters["watched_folders"] = tavrin::list_workspace_folders(root, 1500).size();
        });
        state.counters["search_ms"] = timed_ms([&] {
            tavrin::SearchWorker worker(root, QStringLiteral("x"), false, false);
            worker.run();
        });
        tavrin::MainWindow window(std::make_unique<tavrin::SettingsService>(),
                                  tavrin::AppPreferences());
        window.show();
        const QString canonical = QFileInfo(root).canonicalFilePath();
        window.open_directory_path(canonical);
        tavrin::MarkdownFileSystemModel* model = window.fs_model();
        const Watch filled =
            run_loop([&] { return model->rowCount(model->index(canonical)) >= 3; }, 30000);
        // Expanding the loop shows the workspace again, one level at a time.
        window.tree()->expandAll();
        const Watch expanded = settle(1000);
        state.counters["tree_stall_ms"] = std::max(filled.stall_ms, expanded.stall_ms);
    }
}
BENCHMARK(hostile_links)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
