// Spell checking a 1 MB document of real Markdown (the Markdown files under
// /usr/share/doc, joined, repeated up to 1 MB) in an open sub-window:
//
// keystroke_at_end types words, some misspelt, at the document's end with
// the check on (spell_check:1) or off (spell_check:0), and reports each
// keystroke's handling on the window's thread, in wall and in CPU time.
// open_document opens the document and waits until its first screen is
// shown, checked when the check is on. load_dictionary loads the Spanish
// dictionary on its own, which the program does off the window's thread.
//
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/spell_checker.h"
#include "services/spell_settings.h"
#include "ui/editor_subwindow.h"
#include "ui/spell_library.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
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

using tavrin::bench::thread_cpu_ms;
using tavrin::bench::median;

namespace {

QTemporaryDir* scratch = nullptr;
constexpr qsizetype document_bytes = 1024 * 1024;

// Real Markdown, repeated up to one megabyte.
QByteArray one_megabyte_of_documentation() {
    QByteArray text = tavrin::bench::system_documentation(document_bytes);
    if (text.isEmpty()) {
        text = "Un párrafo de prueba con algunas palabras.\n\n";
    }
    while (text.size() < document_bytes) {
        text += text.left(document_bytes - text.size());
    }
    return text.left(document_bytes);
}

QString document_path() {
    static QString path;
    if (path.isEmpty()) {
        path = scratch->filePath(QStringLiteral("documentacion.md"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(one_megabyte_of_documentation());
        }
    }
    return path;
}

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Opens the document and waits until its text is in and, with the check on,
// the dictionary is there.
void wait_until_open(tavrin::EditorSubWindow& window, bool spell) {
    while (window.is_loading() ||
           (spell && tavrin::SpellLibrary::shared().checker() == nullptr)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
}

void keystroke_at_end(benchmark::State& state) {
    const bool spell = state.range(0) != 0;
    tavrin::save_spell_enabled(spell);
    tavrin::EditorSubWindow window(document_path());
    window.resize(1200, 800);
    window.show();
    wait_until_open(window, spell);
    QTextEdit* editor = window.editor();
    // The editor lays a long text out in steps after it is set: that is not
    // typing.
    editor->document()->documentLayout()->blockBoundingRect(editor->document()->lastBlock());
    editor->moveCursor(QTextCursor::End);
    editor->setFocus();
    settle(1000);

    const QString typed = QStringLiteral("la casa es grandee y bonita, the house is nicee. ");
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int round = 0; round < 6; ++round) {
            for (const QChar c : typed) {
                QElapsedTimer clock;
                clock.start();
                const double cpu_start = thread_cpu_ms();
                const int key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
                QApplication::sendEvent(editor, &release);
                QCoreApplication::processEvents();
                wall.push_back(double(clock.nsecsElapsed()) / 1e6);
                cpu.push_back(thread_cpu_ms() - cpu_start);
            }
        }
    }
    state.counters["median_key_ms"] = median(wall);
    state.counters["worst_key_ms"] = *std::max_element(wall.begin(), wall.end());
    state.counters["median_key_cpu_ms"] = median(cpu);
    state.counters["worst_key_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
    window.editor()->document()->setModified(false);
}
BENCHMARK(keystroke_at_end)
    ->ArgName("spell_check")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void open_document(benchmark::State& state) {
    const bool spell = state.range(0) != 0;
    tavrin::save_spell_enabled(spell);
    const QString path = document_path();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        tavrin::EditorSubWindow window(path);
        window.resize(1200, 800);
        window.show();
        wait_until_open(window, spell);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(open_document)
    ->ArgName("spell_check")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void load_dictionary(benchmark::State& state) {
    const std::vector<tavrin::DictionaryFiles> installed =
        tavrin::installed_dictionaries(tavrin::system_dictionary_folders());
    const auto spanish = std::find_if(installed.begin(), installed.end(), [](const auto& files) {
        return files.language == QLatin1String("es_ES");
    });
    if (spanish == installed.end()) {
        state.SkipWithError("es_ES is not installed");
        return;
    }
    for (auto _ : state) {
        tavrin::SpellDictionary dictionary(*spanish);
        benchmark::DoNotOptimize(dictionary.accepts(QStringLiteral("casa")));
    }
}
BENCHMARK(load_dictionary)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
