// Export of a whole workspace: a generated workspace of 300 Markdown files
// (about 3 MB) exported through the export dialog, as a user starts it, to
// one HTML file, to a PDF by the native engine and to a PDF by the web
// engine, each timed from the click to the end of the export. A 10 ms timer
// on the user-interface thread measures the longest stretch in which the
// window could not repaint (counter max_ui_stall_ms). The render step alone
// is timed with one thread and with the default number. Runs headless with
// its settings and data in a temporary folder; page libraries are not in the
// cache, so the web engine's time is its own layout and printing.
#include "bench_support.h"
#include "services/directory_render.h"
#include "services/markdown_renderer.h"
#include "services/settings.h"
#include "services/vendor_assets.h"
#include "services/workspace_files.h"
#include "ui/dialogs.h"
#include "ui/export_dialog.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int folders = 10;
constexpr int files_per_folder = 30;
constexpr int file_bytes = 10 * 1024;

QTemporaryDir* scratch = nullptr;

// Notes as people write them: headings, emphasis, lists, links, tables,
// code, math now and then, a diagram in every tenth file and a picture
// beside the file.
QByteArray file_text(std::uint32_t seed) {
    static const char* const words[] = {
        "el",       "la",
        "de",       "que",
        "niño",     "canción",
        "montaña",  "también",
        "está",     "según",
        "año",      "corazón",
        "árbol",    "camino",
        "río",      "después",
        "ciudad",   "mañana",
        "**nota**", "`código`",
        "*idea*",   "[enlace](https://example.org)",
    };
    constexpr int word_count = sizeof(words) / sizeof(words[0]);
    QByteArray text = "# Nota " + QByteArray::number(seed) + "\n\n![foto](img/foto.png)\n\n";
    if (seed % 10 == 0) {
        text += "```mermaid\ngraph LR\n  A --> B\n```\n\n";
    }
    std::uint32_t state = seed * 2654435761u + 1;
    int section = 0;
    while (text.size() < file_bytes) {
        text += "## Sección " + QByteArray::number(++section) + "\n\n";
        for (int sentence = 0; sentence < 60; ++sentence) {
            state = state * 1664525u + 1013904223u;
            text += words[(state >> 8) % word_count];
            text += (state >> 20) % 12 == 0 ? ".\n" : " ";
        }
        text += "\n\n- uno $x^2$\n- dos\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                "```python\ndef f(x):\n    return x * 2\n```\n\n";
    }
    return text;
}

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
        QDir().mkpath(dir + QStringLiteral("/img"));
        QFile picture(dir + QStringLiteral("/img/foto.png"));
        picture.open(QIODevice::WriteOnly);
        // A 1x1 PNG.
        picture.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQ"
                                             "VR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
        for (int file = 0; file < files_per_folder; ++file) {
            QFile out(QStringLiteral("%1/nota%2.md").arg(dir).arg(file));
            out.open(QIODevice::WriteOnly);
            out.write(file_text(++seed));
        }
    }
    return root;
}

qint64 workspace_bytes(const QStringList& files) {
    qint64 total = 0;
    for (const QString& file : files) {
        total += QFileInfo(file).size();
    }
    return total;
}

enum class Kind { html, native_pdf, web_pdf };

void export_workspace(benchmark::State& state, Kind kind) {
    const QString root = workspace();
    const QStringList files = tavrin::list_markdown_files(root).mid(0, state.range(0));
    tavrin::SettingsService settings;
    settings.save_pdf_engine(kind == Kind::web_pdf ? QStringLiteral("webengine")
                                                   : QStringLiteral("printer"));
    const QString output = scratch->filePath(kind == Kind::html ? QStringLiteral("directorio.html")
                                                                : QStringLiteral("directorio.pdf"));
    double worst_stall_ms = 0;
    for (auto _ : state) {
        tavrin::bench::AnswerExport answers(output);
        tavrin::ExportDirectoryDialog dialog(nullptr, root, files);
        dialog.show();
        QCoreApplication::processEvents();

        QElapsedTimer since_tick;
        double stall_ms = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall_ms = std::max(stall_ms, since_tick.nsecsElapsed() / 1e6);
            since_tick.restart();
        });
        since_tick.start();
        ticker.start();
        (kind == Kind::html ? dialog.btn_export_html() : dialog.btn_export_pdf())->click();
        QEventLoop loop;
        QTimer check;
        check.setInterval(20);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!dialog.is_busy()) {
                loop.quit();
            }
        });
        check.start();
        loop.exec();
        stall_ms = std::max(stall_ms, since_tick.nsecsElapsed() / 1e6);
        ticker.stop();
        worst_stall_ms = std::max(worst_stall_ms, stall_ms);
        if (answers.prompts != 1 || !answers.failure.isEmpty()) {
            state.SkipWithError(answers.failure.isEmpty() ? "no prompt"
                                                          : qPrintable(answers.failure));
            return;
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["output_MB"] = static_cast<double>(QFileInfo(output).size()) / 1e6;
    state.counters["max_ui_stall_ms"] = worst_stall_ms;
    state.SetBytesProcessed(state.iterations() * workspace_bytes(files));
}
BENCHMARK_CAPTURE(export_workspace, html, Kind::html)
    ->ArgName("files")
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(export_workspace, native_pdf, Kind::native_pdf)
    ->ArgName("files")
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// The web engine prints the page in pieces of some twenty files; the figures
// for a tenth, a fifth and two fifths of the workspace show how the time
// grows with it.
BENCHMARK_CAPTURE(export_workspace, web_pdf, Kind::web_pdf)
    ->ArgName("files")
    ->Arg(30)
    ->Arg(60)
    ->Arg(120)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same page printed whole, as one piece: the web engine's time per
// printed page grows with the size of the page, so the whole takes time
// that grows with the square of the workspace.
void web_pdf_whole_page(benchmark::State& state) {
    const QString root = workspace();
    const QStringList files = tavrin::list_markdown_files(root).mid(0, state.range(0));
    tavrin::MarkdownRenderer renderer;
    std::vector<tavrin::DirectoryEntry> entries;
    for (const QString& file : files) {
        entries.push_back(tavrin::render_directory_file(renderer, root, file));
    }
    const tavrin::SettingsService settings;
    const QString html = tavrin::build_directory_pdf_page(
        entries,
        {root, settings.load_pdf_theme(), true, true, QStringLiteral("2025-03-07 14:05"),
         tavrin::asset_urls()},
        settings.load_pdf_margins_mm(), settings.load_pdf_header_footer(), true);
    const QString output = scratch->filePath(QStringLiteral("entero.pdf"));
    for (auto _ : state) {
        tavrin::WebPdfJob* job = tavrin::WebPdfJob::start(
            html, QUrl::fromLocalFile(root + QLatin1Char('/')), output, true, nullptr);
        QSignalSpy finished(job, &tavrin::WebPdfJob::finished);
        if (!finished.wait(3600000) ||
            finished.first().first().value<tavrin::WebPdfJob::Outcome>() !=
                tavrin::WebPdfJob::Outcome::printed) {
            state.SkipWithError("not printed");
            return;
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["output_MB"] = static_cast<double>(QFileInfo(output).size()) / 1e6;
}
BENCHMARK(web_pdf_whole_page)
    ->ArgName("files")
    ->Arg(30)
    ->Arg(60)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Reading and rendering the 300 files alone, with one thread and with the
// number the dialog picks.
void render_files(benchmark::State& state) {
    const QString root = workspace();
    const QStringList files = tavrin::list_markdown_files(root);
    for (auto _ : state) {
        tavrin::DirectoryRenderJob job(root, files);
        QSignalSpy finished(&job, &tavrin::DirectoryRenderJob::finished);
        job.start(static_cast<int>(state.range(0)));
        finished.wait(120000);
        if (job.entries().size() != static_cast<std::size_t>(files.size())) {
            state.SkipWithError("not every file rendered");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * workspace_bytes(files));
}
BENCHMARK(render_files)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A workspace of many small files, made once: what the export dialog lists.
QString many_files_workspace(int count) {
    static QString root;
    static int made = 0;
    if (made == count) {
        return root;
    }
    root = scratch->filePath(QStringLiteral("muchos"));
    QDir(root).removeRecursively();
    constexpr int per_folder = 500;
    for (int i = 0; i < count; ++i) {
        const QString dir = QStringLiteral("%1/carpeta%2").arg(root).arg(i / per_folder);
        if (i % per_folder == 0) {
            QDir().mkpath(dir);
        }
        QFile out(QStringLiteral("%1/nota%2.md").arg(dir).arg(i));
        out.open(QIODevice::WriteOnly);
        out.write("# Nota\n");
    }
    made = count;
    return root;
}

// "Exportar directorio a PDF…" on a workspace of many files, from the
// command until the list is filled: the dialog lists in the background
// while it shows (background), or the files are listed and the list built
// before it shows, as the window did before (window_thread). The counter
// max_ui_stall_ms is the longest stretch without a repaint.
void open_export_dialog(benchmark::State& state, bool background) {
    const QString root = many_files_workspace(static_cast<int>(state.range(0)));
    double worst_stall_ms = 0;
    double shown_ms = 0;
    int listed = 0;
    for (auto _ : state) {
        QElapsedTimer since_tick;
        double stall_ms = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall_ms = std::max(stall_ms, since_tick.nsecsElapsed() / 1e6);
            since_tick.restart();
        });
        since_tick.start();
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();
        std::unique_ptr<tavrin::ExportDirectoryDialog> dialog;
        if (background) {
            dialog = std::make_unique<tavrin::ExportDirectoryDialog>(nullptr, root, QStringList());
            dialog->list_files_in_background();
        } else {
            dialog = std::make_unique<tavrin::ExportDirectoryDialog>(
                nullptr, root, tavrin::list_markdown_files(root));
        }
        dialog->show();
        shown_ms = clock.nsecsElapsed() / 1e6;
        QEventLoop loop;
        QTimer check;
        check.setInterval(20);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!dialog->is_listing()) {
                loop.quit();
            }
        });
        check.start();
        loop.exec();
        stall_ms = std::max(stall_ms, since_tick.nsecsElapsed() / 1e6);
        worst_stall_ms = std::max(worst_stall_ms, stall_ms);
        listed = dialog->list()->count();
    }
    state.counters["files"] = listed;
    state.counters["shown_ms"] = shown_ms;
    state.counters["max_ui_stall_ms"] = worst_stall_ms;
}
BENCHMARK_CAPTURE(open_export_dialog, background, true)
    ->ArgName("files")
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(open_export_dialog, window_thread, false)
    ->ArgName("files")
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    tavrin::bench::allow_webengine_as_root();
    const tavrin::WebEngineAvailability engine = tavrin::detect_webengine();
    if (!engine.available) {
        std::fprintf(stderr, "The web engine module did not load: %s\n", qPrintable(engine.reason));
        return 1;
    }
    tavrin::set_webengine_flag(true);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
