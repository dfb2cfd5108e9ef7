// Search in files: the search worker over a generated workspace of 5,000
// Markdown files (50 MB) in which one word occurs 10,000 times, timed in the
// same run as `grep -rnF --include='*.md'` and `rg -F` over the same tree;
// then the cost of putting 10,000 matches into the results tree.
// Runs headless with its settings and data in a temporary folder.
#include "bench_support.h"
#include "services/search_in_files.h"
#include "ui/search_in_files_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <cstdint>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr int folders = 50;
constexpr int files_per_folder = 100;
constexpr int file_bytes = 10 * 1024;
constexpr int occurrences_per_file = 2;
const char* const word = "quetzal";

QTemporaryDir* scratch = nullptr;

// Spanish prose with accents, so that decoding meets non-ASCII text as real
// notes would; the word is put in at fixed points of each file.
QByteArray file_text(std::uint32_t seed) {
    static const char* const words[] = {
        "el",          "la",      "de",     "que",      "niño",     "canción",
        "montaña",     "también", "está",   "según",    "año",      "corazón",
        "pequeño",     "árbol",   "camino", "río",      "después",  "ciudad",
        "información", "mañana",  "quizá",  "**nota**", "`código`", "[enlace](https://example.org)",
        "sobre",       "entre",   "hacia",
    };
    constexpr int word_count = sizeof(words) / sizeof(words[0]);
    QByteArray text;
    text.reserve(file_bytes + 200);
    text += "# Nota " + QByteArray::number(seed) + "\n\n";
    std::uint32_t state = seed * 2654435761u + 1;
    int inserted = 0;
    int line_length = 0;
    while (text.size() < file_bytes) {
        state = state * 1664525u + 1013904223u;
        const bool put_word =
            inserted < occurrences_per_file &&
            text.size() > (inserted + 1) * file_bytes / (occurrences_per_file + 1);
        const QByteArray next =
            put_word ? QByteArray(word) : QByteArray(words[(state >> 8) % word_count]);
        inserted += put_word ? 1 : 0;
        text += next;
        line_length += static_cast<int>(next.size()) + 1;
        if (line_length > 80) {
            text += (state >> 20) % 4 == 0 ? "\n\n" : "\n";
            line_length = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

// TAVRIN_BENCH_WORKSPACE names a folder that keeps the generated workspace
// between runs (and for trying the dialog by hand); by default it is made in
// a temporary folder.
QString workspace() {
    const QString kept = qEnvironmentVariable("TAVRIN_BENCH_WORKSPACE");
    const QString root = kept.isEmpty() ? scratch->filePath(QStringLiteral("workspace")) : kept;
    if (QFile::exists(QStringLiteral("%1/carpeta%2/nota%3.md")
                          .arg(root)
                          .arg(folders - 1)
                          .arg(files_per_folder - 1))) {
        return root;
    }
    std::uint32_t seed = 0;
    for (int folder = 0; folder < folders; ++folder) {
        const QString dir = QStringLiteral("%1/carpeta%2").arg(root).arg(folder);
        QDir().mkpath(dir);
        for (int file = 0; file < files_per_folder; ++file) {
            QFile out(QStringLiteral("%1/nota%2.md").arg(dir).arg(file));
            out.open(QIODevice::WriteOnly);
            out.write(file_text(++seed));
        }
    }
    return root;
}

void search_worker(benchmark::State& state) {
    const QString root = workspace();
    const bool case_sensitive = state.range(0) != 0;
    const bool whole_words = state.range(1) != 0;
    int found = 0;
    for (auto _ : state) {
        tavrin::SearchWorker worker(root, QString::fromLatin1(word), case_sensitive, whole_words);
        QObject::connect(&worker, &tavrin::SearchWorker::finished,
                         [&](int total) { found = total; });
        worker.run();
    }
    if (found != folders * files_per_folder * occurrences_per_file) {
        state.SkipWithError("wrong number of matches");
    }
    state.counters["matches"] = found;
    state.SetBytesProcessed(state.iterations() * folders * files_per_folder * file_bytes);
}
BENCHMARK(search_worker)
    ->ArgNames({"case", "whole"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Processor time of the finished child processes so far, in milliseconds: on
// a busy machine a fairer comparison than the wall clock.
double children_cpu_ms() {
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#else
    return 0;
#endif
}

// An outside tool over the same tree, its output read whole as a user of it
// would; the process start is part of its time. Its own processor time is
// the counter child_cpu_ms.
void outside_tool(benchmark::State& state, const QString& program, QStringList arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        state.SkipWithError("not installed");
        return;
    }
    const QString root = workspace();
    arguments << QString::fromLatin1(word) << root;
    qsizetype lines = 0;
    const double cpu_before = children_cpu_ms();
    for (auto _ : state) {
        QProcess process;
        process.start(path, arguments);
        process.waitForFinished(-1);
        lines = process.readAllStandardOutput().count('\n');
    }
    state.counters["matches"] = static_cast<double>(lines);
    state.counters["child_cpu_ms"] =
        (children_cpu_ms() - cpu_before) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * folders * files_per_folder * file_bytes);
}
BENCHMARK_CAPTURE(outside_tool, grep, QStringLiteral("grep"),
                  QStringList{QStringLiteral("-rnF"), QStringLiteral("--include=*.md")})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(outside_tool, grep_ignore_case, QStringLiteral("grep"),
                  QStringList{QStringLiteral("-rniF"), QStringLiteral("--include=*.md")})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(outside_tool, rg, QStringLiteral("rg"),
                  QStringList{QStringLiteral("-nF"), QStringLiteral("--no-config")})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10,000 matches into the shown results tree, as the dialog adds them (one
// item per file, built before it enters the tree), until the view is painted.
void results_tree(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const int per_file = 10000 / files;
    const QString line =
        QStringLiteral("  Un párrafo con quetzal y más texto de relleno para la línea  ");
    QList<QList<tavrin::SearchMatch>> batches;
    for (int f = 0; f < files; ++f) {
        const QString path = QStringLiteral("/ws/carpeta/nota%1.md").arg(f);
        QList<tavrin::SearchMatch> matches;
        for (int m = 0; m < per_file; ++m) {
            matches.append(tavrin::SearchMatch(path, m + 1, 17, 7, line));
        }
        batches.append(matches);
    }
    tavrin::SearchInFilesDialog dialog(nullptr, QStringLiteral("/ws"));
    dialog.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dialog.results()->clear();
        for (int f = 0; f < files; ++f) {
            dialog.results()->addTopLevelItem(tavrin::SearchInFilesDialog::make_file_item(
                batches[f][0].file_path(), QStringLiteral("carpeta/nota%1.md").arg(f), batches[f]));
        }
        dialog.results()->repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(results_tree)->ArgName("files")->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
