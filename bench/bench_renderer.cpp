// render_html on a generated 5 MB document beside bare cmark-gfm with the same
// core options. `bench_renderer --write-document PATH` writes the document,
// for bench/renderer_python.py to time the same text elsewhere.
#include "services/markdown/converter.h"
#include "services/markdown_renderer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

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

void bare_cmark_gfm(benchmark::State& state) {
    const std::string text = document().toStdString();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavrin::markdown::Converter::bare_cmark_html(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(bare_cmark_gfm)->Unit(benchmark::kMillisecond);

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
