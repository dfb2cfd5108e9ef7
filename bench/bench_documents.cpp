// Documents: opening a file to a shown editor, one keystroke, the word and
// character counts, and listing the Markdown files of a large workspace.
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/text_stats.h"
#include "services/workspace_files.h"
#include "ui/editor_subwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

// Set by main before any benchmark runs; the folder and the documents written into it are deleted
// when main returns.
QTemporaryDir* scratch = nullptr;

QString markdown_text(qsizetype bytes) {
    const QString block = QStringLiteral(
        "## Sección de prueba\n\n"
        "Un párrafo con *énfasis*, **negrita**, `código` y un [enlace](https://example.org). "
        "La niña comió ñandú 😀 con acentos: áéíóú.\n\n"
        "- elemento uno\n- elemento dos\n\n"
        "```python\nprint('hola')\n```\n\n");
    QString text;
    text.reserve(bytes + block.size());
    // The size is counted in UTF-8 bytes, since the accents and the emoji take more bytes than
    // QString units. Each check converts the whole text, so 64 blocks go in between checks, and
    // the result passes the requested size by less than those 64 blocks.
    while (text.toUtf8().size() < bytes) {
        for (int i = 0; i < 64; ++i) {
            text += block;
        }
    }
    return text;
}

QString document_file(qsizetype bytes) {
    // The size in the name gives each size its own file: open_document with 1 asks for 1 * 1024 *
    // 1024 bytes and gets doc-1048576.md, which keystroke opens too. The library may call a
    // benchmark function several times to settle its iteration count; later calls reuse the file.
    const QString path = scratch->filePath(QStringLiteral("doc-%1.md").arg(bytes));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(markdown_text(bytes).toUtf8());
    }
    return path;
}

void open_document(benchmark::State& state) {
    const QString path = document_file(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        // Built and destroyed in every pass, so the figure includes the editor's teardown.
        tavrin::EditorSubWindow editor(path);
        editor.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(editor.is_modified());
    }
}
BENCHMARK(open_document)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void keystroke(benchmark::State& state) {
    tavrin::EditorSubWindow editor(document_file(1024 * 1024));
    editor.show();
    QCoreApplication::processEvents();
    QTextCursor cursor = editor.editor()->textCursor();
    // textCursor() returns a copy, so this move to the middle reaches the editor only through
    // setTextCursor().
    cursor.setPosition(editor.editor()->document()->characterCount() / 2);
    editor.editor()->setTextCursor(cursor);
    // One editor serves all passes, and the document grows by one character in each. No events are
    // processed here, so repaints left in the queue stay out of the figure.
    for (auto _ : state) {
        editor.editor()->textCursor().insertText(QStringLiteral("x"));
    }
}
BENCHMARK(keystroke)->Unit(benchmark::kMicrosecond);

// The same keystroke in a bare QTextEdit: what the text widget itself costs.
void keystroke_bare_text_edit(benchmark::State& state) {
    QTextEdit edit;
    // Same text and cursor position as in keystroke, so the two figures can be compared directly.
    edit.setPlainText(markdown_text(1024 * 1024));
    edit.show();
    QCoreApplication::processEvents();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
    for (auto _ : state) {
        edit.textCursor().insertText(QStringLiteral("x"));
    }
}
BENCHMARK(keystroke_bare_text_edit)->Unit(benchmark::kMicrosecond);

void counts(benchmark::State& state) {
    const QString text = markdown_text(1024 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavrin::count_text(text));
    }
}
BENCHMARK(counts)->Unit(benchmark::kMillisecond);

void list_markdown(benchmark::State& state) {
    const QString root = scratch->filePath(QStringLiteral("workspace"));
    if (!QDir(root).exists()) {
        for (int folder = 0; folder < 50; ++folder) {
            const QString dir = QStringLiteral("%1/carpeta%2").arg(root).arg(folder);
            QDir().mkpath(dir);
            for (int file = 0; file < 100; ++file) {
                QFile out(QStringLiteral("%1/nota%2.md").arg(dir).arg(file));
                out.open(QIODevice::WriteOnly);
                out.write("# Nota\n");
            }
        }
    }
    for (auto _ : state) {
        const QStringList files = tavrin::list_markdown_files(root);
        // 50 folders of 100 files make 5000.
        if (files.size() != 5000) {
            state.SkipWithError("wrong count");
        }
    }
}
BENCHMARK(list_markdown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Declared before the application, so it is removed only after the application is gone.
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
