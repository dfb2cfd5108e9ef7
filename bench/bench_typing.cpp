// Typing into a 1 MB document while its preview renders: the keystroke's
// latency on the window's thread, the editor widget's own cost (the text
// widget with the Markdown syntax colouring) included,
// with the render on that thread (render_on_worker:0) or handed to the
// render worker (render_on_worker:1). Every tenth keystroke stands for the
// end of a typing pause: the text is taken and rendered. Reports the worst
// and the median keystroke in wall time and in the window thread's CPU time
// (the machine may be busy), and how many keystrokes waited for a render.
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/markdown_renderer.h"
#include "services/render_worker.h"
#include "ui/markdown_highlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

namespace {

QTemporaryDir* scratch = nullptr;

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

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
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

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
