// Typing into a 1 MB document while its preview renders: the keystroke's
// latency on the window's thread, the editor widget's own cost (the text
// widget with the Markdown syntax colouring) included,
// with the render on that thread (render_on_worker:0) or handed to the
// render worker (render_on_worker:1). Every tenth keystroke stands for the
// end of a typing pause: the text is taken and rendered. Reports the worst
// and the median keystroke in wall time and in the window thread's CPU time
// (the machine may be busy), and how many keystrokes waited for a render.
//
// typing_in_subwindow types the same way into an open 1 MB document's
// sub-window in split view, the whole path a user's keystrokes take: keys
// come at a steady pace, every tenth followed by a pause long enough for the
// preview, the counts and the outline to run, and the preview renders on
// the render worker while the next keys come. A keystroke's latency runs
// from the moment it was due to the end of its handling, so whatever held
// the window's thread when it came (a page shown, the counts, the outline)
// counts against it, in wall time, which a busy machine stretches, and in the
// window thread's CPU time: per key, and the longest batch of events the
// thread handled between keys (a page shown, the counts, the outline). Only
// the web view is registered: the text-browser preview (web_engine:0) lays a
// 1 MB page out on the window's thread for seconds, wherever it renders.
//
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/markdown_renderer.h"
#include "services/outline.h"
#include "services/render_worker.h"
#include "services/text_stats.h"
#include "ui/editor_subwindow.h"
#include "ui/markdown_highlighter.h"
#include "ui/webengine_helpers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <vector>

using tavrin::bench::thread_cpu_ms;
using tavrin::bench::median;
using tavrin::bench::run_until;

namespace {

QTemporaryDir* scratch = nullptr;
bool webengine_loaded = false;

QString markdown_text(qsizetype bytes) {
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Sección %1\n\n"
                               "Un párrafo con *énfasis*, **negrita**, `código` y un "
                               "[enlace](https://example.org/%1); la fórmula $E = mc^2$.\n\n"
                               "- elemento uno\n- elemento dos con $x_%1$\n\n"
                               "| columna | valor |\n|---|---|\n| a | %1 |\n\n"
                               "$$\n\\sum_{k=1}^{%1} k\n$$\n\n"
                               "```python\ndef f%1(x):\n    return x * %1\n```\n\n")
                    .arg(i);
    }
    return text;
}

void typing_while_rendering(benchmark::State& state) {
    const bool on_worker = state.range(0) != 0;
    QTextEdit window;
    new tavrin::MarkdownHighlighter(window.document());
    window.setPlainText(markdown_text(1024 * 1024));
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    QTextEdit* editor = &window;
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);

    tavrin::MarkdownRenderer renderer;
    tavrin::RenderWorker worker;
    int shown = 0;
    QObject::connect(&worker, &tavrin::RenderWorker::rendered, &worker,
                     [&shown](quint64, const tavrin::RenderResult&) { ++shown; });

    constexpr int keystrokes = 200;
    std::vector<double> wall;
    std::vector<double> cpu;
    int waited = 0;
    for (auto _ : state) {
        for (int i = 0; i < keystrokes; ++i) {
            QElapsedTimer clock;
            clock.start();
            const double cpu_start = thread_cpu_ms();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
            QCoreApplication::processEvents();
            if (i % 10 == 9) {
                const QString text = editor->toPlainText();
                if (on_worker) {
                    worker.request(text);
                } else {
                    benchmark::DoNotOptimize(renderer.render_html(text));
                    ++waited;
                    ++shown;
                }
            }
            wall.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(thread_cpu_ms() - cpu_start);
        }
        QCoreApplication::processEvents();
    }
    state.counters["worst_ms"] = *std::max_element(wall.begin(), wall.end());
    state.counters["median_ms"] = median(wall);
    state.counters["worst_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["median_cpu_ms"] = median(cpu);
    state.counters["waited_for_render"] = waited;
    state.counters["pages_shown"] = shown;
}
BENCHMARK(typing_while_rendering)
    ->ArgName("render_on_worker")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void typing_in_subwindow(benchmark::State& state) {
    const bool web = state.range(0) != 0;
    if (web && !webengine_loaded) {
        state.SkipWithError("the web engine module did not load");
        return;
    }
    tavrin::set_webengine_flag(web);
    const QString path = scratch->filePath(QStringLiteral("grande-%1.md").arg(state.range(0)));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(markdown_text(1024 * 1024).toUtf8()) < 0) {
            state.SkipWithError("the document could not be written");
            return;
        }
    }
    tavrin::EditorSubWindow window(path);
    window.resize(1600, 900);
    window.show();
    window.toggle_split_view(true);
    QTextEdit* editor = window.editor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->setFocus();
    // The editor lays a long text out in steps after it is set, and the
    // first page loads: neither is typing.
    editor->document()->documentLayout()->blockBoundingRect(editor->document()->lastBlock());
    QElapsedTimer settle;
    settle.start();
    run_until(settle, 5000);

    constexpr int keystrokes = 200;
    constexpr int key_gap_ms = 60;
    constexpr int pause_ms = 600; // past the counts', the preview's and the outline's timers
    std::vector<double> key_cpu;
    std::vector<double> key_wall;
    double longest_busy = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 due = key_gap_ms;
        for (int i = 0; i < keystrokes; ++i) {
            longest_busy = std::max(longest_busy, run_until(clock, due));
            const double cpu_start = thread_cpu_ms();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
            QCoreApplication::processEvents();
            key_cpu.push_back(thread_cpu_ms() - cpu_start);
            key_wall.push_back(double(clock.elapsed() - due));
            // A late key does not make the next ones late.
            due = std::max(due, clock.elapsed()) + (i % 10 == 9 ? pause_ms : key_gap_ms);
        }
        longest_busy = std::max(longest_busy, run_until(clock, clock.elapsed() + pause_ms));
    }
    state.counters["worst_key_cpu_ms"] = *std::max_element(key_cpu.begin(), key_cpu.end());
    state.counters["median_key_cpu_ms"] = median(key_cpu);
    state.counters["longest_busy_cpu_ms"] = longest_busy;
    state.counters["worst_key_wall_ms"] = *std::max_element(key_wall.begin(), key_wall.end());
    state.counters["median_key_wall_ms"] = median(key_wall);
}
BENCHMARK(typing_in_subwindow)
    ->ArgName("web_engine")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What the counts and the outline cost on the window's thread for a 1 MB
// document: taking its text, counting, and finding the headings (the tree
// itself is widgets and stays there). part: 0 the text, 1 the counts, 2 the
// headings.
void outline_and_counts_1mb(benchmark::State& state) {
    QTextEdit editor;
    editor.setPlainText(markdown_text(1024 * 1024));
    const QString text = editor.toPlainText();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(editor.toPlainText());
            break;
        case 1:
            benchmark::DoNotOptimize(tavrin::count_text(text));
            break;
        default:
            benchmark::DoNotOptimize(tavrin::parse_headings(text));
            break;
        }
    }
}
BENCHMARK(outline_and_counts_1mb)
    ->ArgName("part")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    tavrin::bench::allow_webengine_as_root();
    const tavrin::WebEngineAvailability engine = tavrin::detect_webengine();
    webengine_loaded = engine.available;
    if (!engine.available) {
        std::fprintf(stderr, "The web engine module did not load: %s\n", qPrintable(engine.reason));
    }
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
