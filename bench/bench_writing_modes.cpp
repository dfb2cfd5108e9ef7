// A keystroke in a 1 MB document with focus mode off and on (sentence,
// wrapped line, paragraph), and with typewriter scrolling on top of the
// sentence: the key's handling on the window's thread, the editor's own
// layout, colouring and painting included. Reports the median and the worst
// keystroke in wall time and in the window thread's CPU time (the machine
// may be busy).
//
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/writing_modes.h"
#include "ui/document/focus_mode.h"
#include "ui/document/typewriter_scroll.h"
#include "ui/markdown_highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

using tavrin::bench::thread_cpu_ms;
using tavrin::bench::median;

namespace {

// Prose in paragraphs of several sentences, with headings and lists, as a
// writer's long document has.
QString prose(qsizetype bytes) {
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Capítulo %1\n\n"
                               "Llegamos tarde a la estación. ¿Vienes mañana? Sí, con el Sr. "
                               "López, que mide 1.85 y lleva *prisa*. Luego cenamos en la plaza, "
                               "p. ej. junto a la fuente, etc. El tren salió a las 9.30 y nadie "
                               "dijo nada… Nadie.\n"
                               "La segunda línea del párrafo sigue la historia sin punto y "
                               "aparte, con `código` y un [enlace](https://example.org/%1).\n\n"
                               "- pan\n- vino. Del bueno.\n\n")
                    .arg(i);
    }
    return text;
}

void keystroke_with_focus(benchmark::State& state) {
    const int mode = int(state.range(0));
    QTextEdit editor;
    new tavrin::MarkdownHighlighter(editor.document());
    editor.setPlainText(prose(1024 * 1024));
    editor.resize(1200, 800);
    editor.show();
    // The editor lays a long text out in steps after it is set: not typing.
    editor.document()->documentLayout()->blockBoundingRect(editor.document()->lastBlock());
    QCoreApplication::processEvents();
    tavrin::FocusMode focus(&editor);
    tavrin::TypewriterScroll typewriter(&editor);
    focus.set_unit(mode == 4 ? tavrin::FocusUnit::sentence : tavrin::FocusUnit(mode));
    typewriter.set_enabled(mode == 4);
    QTextCursor cursor = editor.textCursor();
    // Inside a paragraph's first sentence, halfway down the text.
    cursor.setPosition(editor.document()->characterCount() / 2);
    cursor.movePosition(QTextCursor::NextBlock);
    while (!cursor.block().text().startsWith(QStringLiteral("Llegamos"))) {
        cursor.movePosition(QTextCursor::NextBlock);
    }
    cursor.movePosition(QTextCursor::NextWord);
    editor.setTextCursor(cursor);
    QCoreApplication::processEvents();

    constexpr int keystrokes = 300;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int i = 0; i < keystrokes; ++i) {
            // Words and their spaces, and now and then the end of a sentence,
            // so that the lit sentence changes as it does in writing.
            const bool stop = i % 30 == 29;
            const bool space = i % 6 == 5;
            const Qt::Key key = stop ? Qt::Key_Period : space ? Qt::Key_Space : Qt::Key_X;
            const QString typed = stop    ? QStringLiteral(".")
                                  : space ? QStringLiteral(" ")
                                          : QStringLiteral("x");
            QElapsedTimer clock;
            clock.start();
            const double cpu_start = thread_cpu_ms();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
            QApplication::sendEvent(&editor, &press);
            QApplication::sendEvent(&editor, &release);
            QCoreApplication::processEvents();
            wall.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(thread_cpu_ms() - cpu_start);
        }
    }
    state.counters["median_ms"] = median(wall);
    state.counters["worst_ms"] = *std::max_element(wall.begin(), wall.end());
    state.counters["median_cpu_ms"] = median(cpu);
    state.counters["worst_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
}
// 0 off, 1 sentence, 2 line, 3 paragraph, 4 sentence with typewriter
// scrolling.
BENCHMARK(keystroke_with_focus)
    ->ArgName("focus")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
