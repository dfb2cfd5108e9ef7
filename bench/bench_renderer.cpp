// render_html on a generated 5 MB document beside bare cmark-gfm with the same
// core options, and the same pair on a corpus of real Markdown (manuals,
// READMEs and changelogs) that scripts/fetch-bench-corpus gathers in the build
// tree, one render per file. Compare the CPU columns and bytes_per_second,
// which is per CPU second: the machine may be busy.
// render_html_hostile times the hostile inputs of the large-input checks.
// `bench_renderer --write-document PATH` writes the generated document, for
// bench/renderer_python.py to time the same text elsewhere.
#include "services/markdown/converter.h"
#include "services/markdown_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QString mixed_document(qsizetype bytes) {
    QString text;
    for (int section = 0; text.size() < bytes; ++section) {
        text += QStringLiteral("## Sección %1 con *énfasis*\n\n").arg(section);
        text += QStringLiteral(
            "Un párrafo con **negrita**, _cursiva_, `código` y un [enlace](https://example.org/%1) "
            "que sigue \"entre comillas\" -- con guiones... y una nota[^n%1].\n"
            "Segunda línea con $x_%1^2 + y$ en línea y una dirección www.example.com.\n\n")
                    .arg(section);
        text += QStringLiteral("- uno\n- dos con *algo*\n  - anidado\n\n1. primero\n2. segundo\n\n");
        text += QStringLiteral("| a | b | c |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n| x | *y* | `z` |\n\n");
        text += QStringLiteral("```python\ndef f(x):\n    return x * %1\n```\n\n").arg(section);
        text += QStringLiteral("$$\n\\int_0^%1 x\\,dx\n$$\n\n").arg(section);
        text += QStringLiteral("> Una cita\n> de dos líneas.\n\n[^n%1]: La nota %1.\n\n").arg(section);
    }
    return text;
}

const QString& document() {
    static const QString text = mixed_document(5 * 1024 * 1024);
    return text;
}

void render_html(benchmark::State& state) {
    tavrin::MarkdownRenderer renderer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render_html(document()));
    }
    state.SetBytesProcessed(state.iterations() * document().toUtf8().size());
}
BENCHMARK(render_html)->Unit(benchmark::kMillisecond);

// Hostile inputs, one render each: a paragraph of emphasis and links on one
// line (kind 0), a table of 20,000 columns (kind 1), brackets that never
// close (kind 2); `kb` is the size where it applies. The system's cmark-gfm
// takes time that grows with the square of the emphasis delimiters times the
// links of one paragraph (a 1 MB paragraph took over six minutes), hence the
// smaller sizes of kind 0.
QString hostile_document(int kind, qsizetype bytes) {
    QString text;
    switch (kind) {
    case 0:
        while (text.size() < bytes) {
            text += QStringLiteral("*a* **b** [c](d) _e_ ");
        }
        break;
    case 1:
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 20000; ++column) {
                text += row == 1 ? QStringLiteral("|---") : QStringLiteral("| x ");
            }
            text += QStringLiteral("|\n");
        }
        break;
    default:
        text = QString(bytes, QLatin1Char('['));
        break;
    }
    return text;
}

void render_html_hostile(benchmark::State& state) {
    const QString text = hostile_document(int(state.range(0)), state.range(1) * 1024);
    tavrin::MarkdownRenderer renderer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render_html(text));
    }
}
BENCHMARK(render_html_hostile)
    ->ArgNames({"kind", "kb"})
    ->Args({0, 50})
    ->Args({0, 100})
    ->Args({0, 200})
    ->Args({1, 0})
    ->Args({2, 1024})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void bare_cmark_gfm(benchmark::State& state) {
    const std::string text = document().toStdString();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavrin::markdown::Converter::bare_cmark_html(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(bare_cmark_gfm)->Unit(benchmark::kMillisecond);

// Every file of the corpus as text, in a fixed order; empty when it has not
// been gathered.
const std::vector<QString>& corpus() {
    static const std::vector<QString> files = [] {
        std::vector<QString> texts;
        QStringList paths;
        QDirIterator it(QStringLiteral(TAVRIN_BENCH_CORPUS_DIR), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            paths.append(it.next());
        }
        paths.sort();
        for (const QString& path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                texts.push_back(QString::fromUtf8(file.readAll()));
            }
        }
        return texts;
    }();
    return files;
}

bool corpus_missing(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/fetch-bench-corpus " TAVRIN_BENCH_CORPUS_DIR);
        return true;
    }
    return false;
}

void render_html_corpus(benchmark::State& state) {
    if (corpus_missing(state)) {
        return;
    }
    tavrin::MarkdownRenderer renderer;
    int64_t bytes = 0;
    for (const QString& text : corpus()) {
        bytes += text.toUtf8().size();
    }
    for (auto _ : state) {
        for (const QString& text : corpus()) {
            benchmark::DoNotOptimize(renderer.render_html(text));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = double(corpus().size());
}
BENCHMARK(render_html_corpus)->Unit(benchmark::kMillisecond);

void bare_cmark_gfm_corpus(benchmark::State& state) {
    if (corpus_missing(state)) {
        return;
    }
    std::vector<std::string> texts;
    int64_t bytes = 0;
    for (const QString& text : corpus()) {
        texts.push_back(text.toStdString());
        bytes += static_cast<int64_t>(texts.back().size());
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(tavrin::markdown::Converter::bare_cmark_html(text));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = double(texts.size());
}
BENCHMARK(bare_cmark_gfm_corpus)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-document") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly) && file.write(document().toUtf8()) > 0 ? 0 : 1;
    }
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
