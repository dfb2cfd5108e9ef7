// Freezes of the window: the longest time the window's thread went without
// serving a watchdog, a 5 ms timer on that thread, while one user action runs
// and settles. That gap is what the user sees as a frozen window (no repaint,
// no key, no signal acted on).
//
// split_after_preview: a document's preview is shown in its tab, and then
// "Vista dividida" is clicked. Documents (doc): 0 about 15.9 MB of ordinary
// Markdown, 1 one megabyte of pathological emphasis, 2 100,000 headings, 3 a
// table of 50,000 rows, 4 the Markdown files under /usr/share/doc put one
// after the other (up to the editor's 16 MB). Previews (web): 0 the text
// browser, 1 the web engine.
//
// open_pathological_lines: opening one megabyte in lines of 30,000 to 100,000
// characters of one repeated piece (kind): 0 "[", 1 "\", 2 "&", 3 "**".
//
// Every figure is one run. "stall_ms" is the longest freeze, "stall_cpu_ms"
// the window thread's processor time inside it (on a busy machine a freeze
// is also time the thread waited for a processor). "preview_ms" is the first
// page's time; "split_to_page_ms" the time until the split put a new page in
// the preview, or the wait's limit when it put none in (the page already
// shown stays, and the web view updated in place tells nothing). Runs headless with its
// settings and data in a temporary folder; the documents go to
// TAVRIN_BENCH_SCRATCH when set.
#include "bench_support.h"
#include "services/text_stats.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using tavrin::bench::thread_cpu_ms;

namespace {

QTemporaryDir* scratch = nullptr;
bool have_webengine = false;

// A timer on the window's thread that notes the longest gap between its
// ticks, from its start to stop().
class Watchdog {
public:
    Watchdog() {
        beat_.setInterval(5);
        QObject::connect(&beat_, &QTimer::timeout, [this] { tick(); });
        gap_.start();
        gap_cpu_ = thread_cpu_ms();
        beat_.start();
    }
    void stop() {
        tick();
        beat_.stop();
    }
    double longest_ms() const { return longest_ms_; }
    double longest_cpu_ms() const { return longest_cpu_ms_; }

private:
    void tick() {
        const double ms = double(gap_.nsecsElapsed()) / 1e6;
        if (ms > longest_ms_) {
            longest_ms_ = ms;
            longest_cpu_ms_ = thread_cpu_ms() - gap_cpu_;
        }
        gap_.restart();
        gap_cpu_ = thread_cpu_ms();
    }

    QTimer beat_;
    QElapsedTimer gap_;
    double gap_cpu_ = 0.0;
    double longest_ms_ = 0.0;
    double longest_cpu_ms_ = 0.0;
};

// Runs the event loop until done() holds or limit_ms pass; the time taken.
double run_until(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit_ms && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

QString scratch_folder() {
    const QString chosen = qEnvironmentVariable("TAVRIN_BENCH_SCRATCH");
    return chosen.isEmpty() ? scratch->path() : chosen;
}

// Ordinary Markdown: headings, paragraphs with emphasis, code and links,
// lists, a small table and fenced code.
QByteArray ordinary_markdown(qsizetype bytes) {
    QByteArray text;
    text.reserve(bytes + 1024);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Sección %1\n\n"
                               "Un párrafo con *énfasis*, **negrita**, `código` y un "
                               "[enlace](https://example.org/%1); la niña y el ñandú.\n\n"
                               "- elemento uno\n- elemento dos\n\n"
                               "| a | b |\n|---|---|\n| %1 | x |\n\n"
                               "```python\ndef f%1(x):\n    return x * %1\n```\n\n")
                    .arg(i)
                    .toUtf8();
    }
    return text;
}

QByteArray split_document(int doc) {
    switch (doc) {
    case 0:
        return ordinary_markdown(15900 * 1000);
    case 1: {
        // Openers that never close, and runs of both kinds, which make an
        // emphasis parser look far back.
        QByteArray text;
        while (text.size() < 1000 * 1000) {
            for (int i = 0; i < 60; ++i) {
                text += "*a **b ***c _d __e ";
            }
            text += "\n\n";
        }
        return text;
    }
    case 2: {
        QByteArray text;
        for (int i = 0; i < 100000; ++i) {
            text += "# Título " + QByteArray::number(i) + "\n";
        }
        return text;
    }
    case 3: {
        QByteArray text = "| columna | valor | otra |\n|---|---|---|\n";
        for (int i = 0; i < 50000; ++i) {
            text += "| fila " + QByteArray::number(i) + " | *" + QByteArray::number(i * 7) +
                    "* | `x` |\n";
        }
        return text;
    }
    default:
        return tavrin::bench::system_documentation(tavrin::max_editor_bytes - 64 * 1024);
    }
}

QByteArray pathological_lines(int kind) {
    const QByteArray pieces[] = {"[", "\\", "&", "**"};
    const QByteArray& piece = pieces[kind];
    const int lengths[] = {30000, 100000, 60000, 45000, 80000};
    QByteArray text;
    for (int i = 0; text.size() < 1000 * 1000; ++i) {
        text += piece.repeated(lengths[i % 5] / piece.size()) + "\n";
    }
    return text;
}

QString write_once(const QString& name, const std::function<QByteArray()>& make) {
    const QString path = scratch_folder() + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(make());
    }
    return path;
}

QAction* toolbar_action(tavrin::EditorSubWindow& editor, const QString& label) {
    for (QAction* action : editor.findChild<QToolBar*>()->actions()) {
        if (action->text() == label) {
            return action;
        }
    }
    return nullptr;
}

// Something on the preview that changes when a new page is in it: the text
// browser's document, or a load of the web view. An update of the web page in
// place tells nothing: the wait for it ends at a time limit.
struct PreviewProbe {
    explicit PreviewProbe(tavrin::EditorSubWindow& editor)
        : browser(qobject_cast<QTextBrowser*>(editor.preview()))
        , loads(editor.preview(), SIGNAL(loadFinished(bool))) {}
    bool changed() const {
        return browser != nullptr ? browser->document() != marked_document
                                  : loads.count() != marked_loads;
    }
    void mark() {
        marked_document = browser != nullptr ? browser->document() : nullptr;
        marked_loads = loads.count();
    }

    QTextBrowser* const browser;
    QSignalSpy loads;
    const QTextDocument* marked_document = nullptr;
    qsizetype marked_loads = 0;
};

void split_after_preview(benchmark::State& state) {
    const int doc = static_cast<int>(state.range(0));
    const bool web = state.range(1) != 0;
    if (web && !have_webengine) {
        state.SkipWithError("no web engine");
        return;
    }
    const QString names[] = {QStringLiteral("grande.md"), QStringLiteral("enfasis.md"),
                             QStringLiteral("titulos.md"), QStringLiteral("tabla.md"),
                             QStringLiteral("usr-share-doc.md")};
    const QString path = write_once(names[doc], [doc] { return split_document(doc); });
    state.counters["size_mb"] = double(QFileInfo(path).size()) / 1e6;
    tavrin::set_webengine_flag(web);
    for (auto _ : state) {
        auto editor = std::make_unique<tavrin::EditorSubWindow>(path);
        editor->resize(1400, 900);
        editor->show();
        run_until([&] { return !editor->is_loading(); }, 120000);
        run_until({}, 1000);
        PreviewProbe probe(*editor);
        probe.mark();
        QElapsedTimer preview_clock;
        preview_clock.start();
        editor->tabs()->setCurrentIndex(1);
        run_until([&] { return probe.changed(); }, 300000);
        const double preview_ms = double(preview_clock.nsecsElapsed()) / 1e6;
        state.counters["preview_ms"] = preview_ms;
        run_until({}, 2000);

        probe.mark();
        Watchdog watchdog;
        QElapsedTimer split_clock;
        split_clock.start();
        QTimer::singleShot(0, editor.get(), [&] {
            toolbar_action(*editor, QStringLiteral("Vista dividida"))->trigger();
        });
        // A split that renders the text again puts its page in; one that
        // keeps the page shown puts none in, and the wait ends at its limit.
        run_until([&] { return probe.changed(); }, static_cast<int>(2 * preview_ms) + 5000);
        state.counters["split_to_page_ms"] = double(split_clock.nsecsElapsed()) / 1e6;
        run_until({}, 3000);
        watchdog.stop();
        state.counters["stall_ms"] = watchdog.longest_ms();
        state.counters["stall_cpu_ms"] = watchdog.longest_cpu_ms();
        state.counters["split"] = editor->split_mode() ? 1 : 0;
        editor.reset();
        run_until({}, 500);
    }
}
BENCHMARK(split_after_preview)
    ->ArgNames({"doc", "web"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void open_pathological_lines(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const QString path = write_once(QStringLiteral("lineas-%1.md").arg(kind),
                                    [kind] { return pathological_lines(kind); });
    tavrin::set_webengine_flag(false);
    for (auto _ : state) {
        std::unique_ptr<tavrin::EditorSubWindow> editor;
        Watchdog watchdog;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, [&] {
            editor = std::make_unique<tavrin::EditorSubWindow>(path);
            editor->resize(1400, 900);
            editor->show();
        });
        run_until([&] { return editor != nullptr && !editor->is_loading(); }, 300000);
        state.counters["loaded_ms"] = double(clock.nsecsElapsed()) / 1e6;
        // The first screen's layout, the counts and the outline follow.
        run_until({}, 3000);
        watchdog.stop();
        state.counters["stall_ms"] = watchdog.longest_ms();
        state.counters["stall_cpu_ms"] = watchdog.longest_cpu_ms();
        editor.reset();
        run_until({}, 500);
    }
}
BENCHMARK(open_pathological_lines)
    ->ArgName("kind")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    scratch = &folder;
    tavrin::bench::use_private_folders(folder);
    tavrin::bench::allow_webengine_as_root();
    have_webengine = tavrin::detect_webengine().available;
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    return tavrin::bench::run_benchmarks(argc, argv);
}
