// Typing into a 1 MB document in the main window with the statistics panel
// open (panel:1) or closed (panel:0): keys come at a steady pace, every
// tenth followed by a pause long enough for the counts to run, and each key's
// handling is timed in the window thread's CPU time, with the longest batch
// of events the thread handled between keys (taking the text for a count,
// showing its figures). The preview stays on its hidden tab, so the figures
// are the editor's and the statistics'. prose_counts_1mb is the count itself,
// which runs off the window's thread.
//
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/prose_statistics.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "ui/statistics_panel.h"
#include "ui/workspace/writing_statistics.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

using tavrin::bench::thread_cpu_ms;
using tavrin::bench::median;
using tavrin::bench::run_until;

namespace {

QTemporaryDir* scratch = nullptr;

QString markdown_text(qsizetype chars) {
    QString text;
    for (int i = 0; text.size() < chars; ++i) {
        text += QStringLiteral("## Sección %1\n\n"
                               "El Sr. García llegó a las 3.5 de la tarde. ¿Vienes mañana? "
                               "¡Claro que sí! Un párrafo con *énfasis*, `código` y un "
                               "[enlace](https://example.org/%1); la fórmula $E = mc^2$.\n\n"
                               "- elemento uno\n- elemento dos\n\n"
                               "```python\ndef f%1(x):\n    return x * %1\n```\n\n")
                    .arg(i);
    }
    return text;
}

void keystroke_with_statistics(benchmark::State& state) {
    const bool panel = state.range(0) != 0;
    QSettings().clear();
    QSettings().setValue(QStringLiteral("stats/panel_visible"), panel);
    const QString path = scratch->filePath(QStringLiteral("grande-%1.md").arg(state.range(0)));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(markdown_text(1024 * 1024).toUtf8()) < 0) {
            state.SkipWithError("the document could not be written");
            return;
        }
    }
    tavrin::MainWindow window(std::make_unique<tavrin::SettingsService>(),
                              tavrin::AppPreferences());
    window.resize(1600, 900);
    window.show();
    window.open_file(path);
    tavrin::EditorSubWindow* document = window.open_editors().front().second;
    QElapsedTimer settle;
    settle.start();
    while (document->is_loading() && settle.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (window.statistics()->panel()->isVisible() != panel) {
        state.SkipWithError("the panel is not as asked");
        return;
    }
    QTextEdit* editor = document->editor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->setFocus();
    editor->document()->documentLayout()->blockBoundingRect(editor->document()->lastBlock());
    run_until(settle, settle.elapsed() + 3000);

    constexpr int keystrokes = 200;
    constexpr int key_gap_ms = 60;
    constexpr int pause_ms = 800; // past the read-outs' and the statistics' pauses
    std::vector<double> key_cpu;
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
            due = std::max(due, clock.elapsed()) + (i % 10 == 9 ? pause_ms : key_gap_ms);
        }
        longest_busy = std::max(longest_busy, run_until(clock, clock.elapsed() + pause_ms));
    }
    state.counters["median_key_cpu_ms"] = median(key_cpu);
    std::sort(key_cpu.begin(), key_cpu.end());
    state.counters["p90_key_cpu_ms"] = key_cpu[key_cpu.size() * 9 / 10];
    state.counters["worst_key_cpu_ms"] = key_cpu.back();
    state.counters["longest_busy_cpu_ms"] = longest_busy;
}
BENCHMARK(keystroke_with_statistics)
    ->ArgName("panel")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void prose_counts_1mb(benchmark::State& state) {
    const QString text = markdown_text(1024 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavrin::count_prose(text, tavrin::ProseLanguage::spanish));
    }
}
BENCHMARK(prose_counts_1mb)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
