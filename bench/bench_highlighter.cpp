// Markdown highlighting: colouring a whole 10,000-line document, and the cost
// of one keystroke inside a fenced block that spans such a document. Runs
// headless.
#include "services/markdown_syntax.h"
#include "ui/markdown_highlighter.h"

#include <QApplication>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

constexpr int line_count = 10000;

// Every kind of line the highlighter tells apart, in a realistic mix.
QString mixed_document() {
    const QStringList pattern{
        QStringLiteral("## Sección de prueba"),
        QString(),
        QStringLiteral("Un párrafo con *énfasis*, **negrita**, `código` y un "
                       "[enlace](https://example.org). La niña comió ñandú 😀."),
        QStringLiteral("Texto corriente sin marcas, bastante largo, como el de casi todas las "
                       "líneas de un documento."),
        QStringLiteral("> Una cita con **negrita** dentro"),
        QStringLiteral("- elemento uno"),
        QStringLiteral("  12. elemento anidado con `código`"),
        QStringLiteral("```python"),
        QStringLiteral("print('hola')  # **no es negrita**"),
        QStringLiteral("```"),
    };
    QStringList lines;
    lines.reserve(line_count);
    while (lines.size() < line_count) {
        lines.append(pattern[lines.size() % pattern.size()]);
    }
    return lines.join(QLatin1Char('\n'));
}

// One fenced block from the first line to the last.
QString fenced_document() {
    QStringList lines{QStringLiteral("```cpp")};
    while (lines.size() < line_count - 1) {
        lines.append(QStringLiteral("int value_%1 = compute(**args, `x`); // # no heading")
                         .arg(lines.size()));
    }
    lines.append(QStringLiteral("```"));
    return lines.join(QLatin1Char('\n'));
}

// The styling of each line alone, without Qt's highlighter around it.
void style_lines(benchmark::State& state) {
    const QStringList lines = mixed_document().split(QLatin1Char('\n'));
    const tavrin::MarkdownLineStyler styler;
    for (auto _ : state) {
        bool inside = false;
        for (const QString& line : lines) {
            inside = styler.style_line(line, inside).inside_fence;
        }
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(style_lines)->Unit(benchmark::kMillisecond);

// A full rehighlight of a document that no editor shows.
void rehighlight_document(benchmark::State& state) {
    QTextDocument document;
    document.setPlainText(mixed_document());
    tavrin::MarkdownHighlighter highlighter(&document);
    for (auto _ : state) {
        highlighter.rehighlight();
    }
}
BENCHMARK(rehighlight_document)->Unit(benchmark::kMillisecond);

// Putting the whole text into a shown editor, which colours every line, with
// and without the highlighter. This is how a document is coloured when it is
// opened or reloaded.
void load_into_editor(benchmark::State& state) {
    const bool highlighted = state.range(0) != 0;
    const QString text = mixed_document();
    QTextEdit editor;
    if (highlighted) {
        new tavrin::MarkdownHighlighter(editor.document());
    }
    editor.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        editor.setPlainText(text);
        QCoreApplication::processEvents();
    }
    state.SetLabel(highlighted ? "highlighted" : "no highlighter");
}
BENCHMARK(load_into_editor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One character typed in the middle of a fenced block that spans the
// document, with and without the highlighter: the line stays inside the
// fence, so only that line is coloured again.
void keystroke_inside_fence(benchmark::State& state) {
    const bool highlighted = state.range(0) != 0;
    QTextEdit editor;
    if (highlighted) {
        new tavrin::MarkdownHighlighter(editor.document());
    }
    editor.setPlainText(fenced_document());
    editor.show();
    QCoreApplication::processEvents();
    QTextCursor cursor(editor.document()->findBlockByNumber(line_count / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    for (auto _ : state) {
        editor.textCursor().insertText(QStringLiteral("x"));
    }
    state.SetLabel(highlighted ? "highlighted" : "no highlighter");
}
BENCHMARK(keystroke_inside_fence)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A change of the application theme recolours every open document: here one
// shown editor of the mixed document, switched back and forth.
void theme_switch_in_shown_editor(benchmark::State& state) {
    QTextEdit editor;
    auto* highlighter = new tavrin::MarkdownHighlighter(editor.document());
    editor.setPlainText(mixed_document());
    editor.show();
    QCoreApplication::processEvents();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        highlighter->set_theme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(theme_switch_in_shown_editor)->Unit(benchmark::kMillisecond);

// The worst keystroke: a fence typed on the first line turns every later line
// inside out, and deleting it turns them back.
void toggle_fence_at_top(benchmark::State& state) {
    QTextEdit editor;
    new tavrin::MarkdownHighlighter(editor.document());
    editor.setPlainText(mixed_document());
    editor.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTextCursor cursor(editor.document());
        cursor.insertText(QStringLiteral("```\n"));
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}
BENCHMARK(toggle_fence_at_top)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
