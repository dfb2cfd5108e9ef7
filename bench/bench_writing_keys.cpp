// The writing aids' keys in a 1 MB document: the editor (with the Markdown
// syntax colouring) shown, the cursor in the middle, each key sent as the
// user's would be. key: 0 a letter (the path every other key takes past the
// aids), 1 "(" that gets its closer, 2 Enter at the end of a list item that
// continues it. Reports the median and the worst keystroke on the window's
// thread, aids on (aids:1) or off (aids:0).
//
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "ui/markdown_highlighter.h"
#include "ui/markdown_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using tavrin::bench::median;

namespace {

QString list_document(qsizetype bytes) {
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Sección %1\n\nUn párrafo con *énfasis* y `código`.\n\n"
                               "- elemento uno\n- elemento dos\n  1. sub %1\n\n"
                               "> una cita\n\n")
                    .arg(i);
    }
    return text;
}

void writing_keys_1mb(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const bool aids = state.range(1) != 0;
    tavrin::MarkdownTextEdit editor;
    editor.writing_keys().set_options({aids, aids});
    new tavrin::MarkdownHighlighter(editor.document());
    editor.setPlainText(list_document(1024 * 1024));
    editor.resize(1200, 800);
    editor.show();
    editor.document()->documentLayout()->blockBoundingRect(editor.document()->lastBlock());
    QCoreApplication::processEvents();
    // The end of a list item in the middle of the document.
    const QString marker = QStringLiteral("- elemento dos");
    const auto middle = editor.toPlainText().indexOf(marker, editor.toPlainText().size() / 2);
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(static_cast<int>(middle + marker.size()));
    editor.setTextCursor(cursor);

    const int key = kind == 0 ? Qt::Key_X : kind == 1 ? Qt::Key_ParenLeft : Qt::Key_Return;
    const QString text = kind == 0   ? QStringLiteral("x")
                         : kind == 1 ? QStringLiteral("(")
                                     : QString();
    constexpr int keystrokes = 200;
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < keystrokes; ++i) {
            QElapsedTimer clock;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(&editor, &press);
            QApplication::sendEvent(&editor, &release);
            QCoreApplication::processEvents();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (kind == 2) {
                // The new item gets text, so that the next Enter continues
                // the list instead of ending it.
                editor.insertPlainText(QStringLiteral("x"));
            }
        }
    }
    state.counters["median_key_ms"] = median(times);
    state.counters["worst_key_ms"] = *std::max_element(times.begin(), times.end());
}
BENCHMARK(writing_keys_1mb)
    ->ArgNames({"key", "aids"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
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
