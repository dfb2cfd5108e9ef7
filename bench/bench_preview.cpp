// The live preview in the web engine: from a change of a 100 KB document's
// text to its page loaded in the view (loadFinished), through the renderer
// and set_page, as the preview does after its typing pause. Runs headless
// with its settings and data in a temporary folder; the offline cache holds
// either the real page libraries (from the mirror tree that
// scripts/fetch-test-assets lays out in the build folder) or one-line
// stand-ins, which shows what the libraries' own work costs. real_libraries:
// 0 stand-ins, 1 the six files alone (a cache filled before the prefetch
// fetched KaTeX's fonts: every page waits for the failed font loads), 2 the
// six files and the fonts.
#include "bench_support.h"
#include "services/markdown_renderer.h"
#include "services/preview_update.h"
#include "services/vendor_assets.h"
#include "ui/editor_subwindow.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

QTemporaryDir* scratch = nullptr;

// About `bytes` of Markdown with what documents hold: headings, emphasis,
// links, lists, tables, inline and display math, code fences and now and
// then a diagram.
QString markdown_text(qsizetype bytes) {
    QString text;
    for (int i = 0; text.toUtf8().size() < bytes; ++i) {
        text += QStringLiteral("## Sección %1\n\n"
                               "Un párrafo con *énfasis*, **negrita**, `código` y un "
                               "[enlace](https://example.org/%1). La fórmula $E = mc^2$ va en "
                               "línea; la niña comió ñandú con acentos: áéíóú.\n\n"
                               "- elemento uno\n- elemento dos con $x_%1$\n\n"
                               "| columna | valor |\n|---|---|\n| a | %1 |\n\n"
                               "$$\n\\sum_{k=1}^{%1} k = \\frac{n(n+1)}{2}\n$$\n\n"
                               "```python\ndef f%1(x):\n    return [y * 2 for y in x if y > %1]\n"
                               "```\n\n")
                    .arg(i);
        if (i % 20 == 0) {
            text += QStringLiteral("```mermaid\ngraph LR\n  A%1 --> B%1\n```\n\n").arg(i);
        }
    }
    return text;
}

// Fills the offline cache: the real libraries, or one-line stand-ins; with
// KaTeX's fonts or without. False when the real ones are not in the mirror
// tree.
bool fill_cache(bool real, bool fonts) {
    const QString cache = tavrin::vendor_dir();
    const QString fonts_to = cache + QLatin1Char('/') + QLatin1String(tavrin::katex_fonts_folder);
    QDir(fonts_to).removeRecursively();
    if (fonts) {
        const QString fonts_from =
            QStringLiteral(TAVRIN_TEST_ASSETS_DIR) + QLatin1String(tavrin::katex_fonts_cdn_path);
        QDir().mkpath(fonts_to);
        const QStringList names = QDir(fonts_from).entryList(QDir::Files);
        if (names.isEmpty()) {
            return false;
        }
        for (const QString& name : names) {
            if (!QFile::copy(fonts_from + QLatin1Char('/') + name,
                             fonts_to + QLatin1Char('/') + name)) {
                return false;
            }
        }
    }
    for (const tavrin::VendorAsset& asset : tavrin::vendor_assets()) {
        const QString to = cache + QLatin1Char('/') + QString::fromLatin1(asset.cache_file);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        if (real) {
            const QString from =
                QStringLiteral(TAVRIN_TEST_ASSETS_DIR) + QString::fromLatin1(asset.cdn_path);
            if (QFileInfo(from).size() == 0 || !QFile::copy(from, to)) {
                return false;
            }
        } else {
            QFile file(to);
            if (!file.open(QIODevice::WriteOnly) || file.write("/* */\n") != 6) {
                return false;
            }
        }
    }
    return true;
}

// Runs the event loop until the view reports its page loaded, or for at
// most a minute.
class LoadWait : public QObject {
    Q_OBJECT

public:
    explicit LoadWait(QWidget* view) {
        // By name: the view's class lives in the web engine module.
        connect(view, SIGNAL(loadFinished(bool)), this, SLOT(finished(bool)));
        connect(&guard_, &QTimer::timeout, &loop_, [this] { loop_.exit(1); });
        guard_.setSingleShot(true);
    }

    bool wait() {
        guard_.start(60000);
        return loop_.exec() == 0 && ok_;
    }

private Q_SLOTS:
    void finished(bool ok) {
        ok_ = ok;
        loop_.quit();
    }

private:
    QEventLoop loop_;
    QTimer guard_;
    bool ok_ = false;
};

// Counts the pages a view reports loaded.
class LoadCount : public QObject {
    Q_OBJECT

public:
    LoadCount(QWidget* view, int* count)
        : count_(count) {
        connect(view, SIGNAL(loadFinished(bool)), this, SLOT(finished()));
    }

private Q_SLOTS:
    void finished() { ++*count_; }

private:
    int* count_;
};

// Sets the page and waits for it; false when it failed or took too long.
bool load(tavrin::WebPreview* preview, const QString& html, const QUrl& base) {
    LoadWait wait(preview->widget());
    preview->set_page(html, base);
    return wait.wait();
}

void text_change_to_preview_loaded(benchmark::State& state) {
    const bool real = state.range(0) != 0;
    if (!fill_cache(real, state.range(0) == 2)) {
        state.SkipWithError("the real page libraries are missing: run scripts/fetch-test-assets "
                            "with the build folder's test-assets as its destination");
        return;
    }
    const QString folder = scratch->filePath(QStringLiteral("documentos"));
    QDir().mkpath(folder);
    const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    const QString text = markdown_text(100 * 1024);

    QWidget host;
    host.resize(900, 700);
    tavrin::WebPreview* preview = tavrin::create_web_preview(&host);
    if (preview == nullptr) {
        state.SkipWithError("the web engine module did not load");
        return;
    }
    preview->widget()->resize(900, 700);
    host.show();
    tavrin::MarkdownRenderer renderer;
    // The first page starts the engine's helper process; not what is timed.
    if (!load(preview, renderer.render_html(text).html, base)) {
        state.SkipWithError("the first page did not load");
        return;
    }

    qint64 page_bytes = 0;
    int change = 0;
    for (auto _ : state) {
        // One keystroke's worth of change, a different one each time.
        const QString changed = text + QString::number(++change);
        const QString html = renderer.render_html(changed).html;
        page_bytes = html.toUtf8().size();
        if (!load(preview, html, base)) {
            state.SkipWithError("a page did not load");
            return;
        }
    }
    state.counters["page_kb"] = double(page_bytes) / 1024.0;
}
BENCHMARK(text_change_to_preview_loaded)
    ->ArgName("real_libraries")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(10.0);

// The answer of a script in the page, spinning the event loop for it.
QVariant evaluate(tavrin::WebPreview* preview, const QString& script) {
    QEventLoop loop;
    QVariant answer;
    preview->evaluate_script(script, [&](const QVariant& value) {
        answer = value;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return answer;
}

// Whether Mermaid has drawn every diagram of the page within two minutes.
bool diagrams_drawn(tavrin::WebPreview* preview) {
    QElapsedTimer drawing;
    drawing.start();
    while (evaluate(preview, QStringLiteral("document.querySelectorAll('.mermaid:not("
                                            "[data-processed])').length"))
               .toInt() != 0) {
        if (drawing.elapsed() > 120000) {
            return false;
        }
    }
    return true;
}

// The same change, with the page already loaded: the new body goes into it
// by the update script, and the time runs until the libraries have done
// their work on it (the unchanged diagram is reused, not drawn again).
void text_change_to_preview_updated(benchmark::State& state) {
    if (!fill_cache(true, true)) {
        state.SkipWithError("the real page libraries are missing: run scripts/fetch-test-assets "
                            "with the build folder's test-assets as its destination");
        return;
    }
    const QString folder = scratch->filePath(QStringLiteral("documentos"));
    QDir().mkpath(folder);
    const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    const QString text = markdown_text(100 * 1024);

    QWidget host;
    host.resize(900, 700);
    tavrin::WebPreview* preview = tavrin::create_web_preview(&host);
    if (preview == nullptr) {
        state.SkipWithError("the web engine module did not load");
        return;
    }
    preview->widget()->resize(900, 700);
    host.show();
    tavrin::MarkdownRenderer renderer;
    QString shown = renderer.render_html(text).html;
    if (!load(preview, shown, base)) {
        state.SkipWithError("the first page did not load");
        return;
    }
    // Mermaid draws after the load; typing starts once it has.
    if (!diagrams_drawn(preview)) {
        state.SkipWithError("the diagrams of the first page were not drawn");
        return;
    }

    quint64 serial = 0;
    for (auto _ : state) {
        const QString next = renderer.render_html(text + QString::number(++serial)).html;
        if (!tavrin::can_update_in_place(shown, next) ||
            evaluate(preview, tavrin::in_place_update_script(shown, next, serial)) != QVariant(true)) {
            state.SkipWithError("the page could not be updated in place");
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (evaluate(preview, QStringLiteral("window.__tavrin_update")).toULongLong() != serial) {
            if (waited.elapsed() > 120000) {
                state.SkipWithError("the updated page did not settle");
                return;
            }
        }
        shown = next;
    }
    state.counters["nodes_replaced"] =
        evaluate(preview, QStringLiteral("window.__tavrin_replaced")).toDouble();
}
BENCHMARK(text_change_to_preview_updated)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The same kind of change typed into the document's sub-window in split
// view, as a user makes it: from the text change, through the render worker
// and the in-place update, to the updated page with the libraries' work done
// (the diagram is left alone). The typing pause before the render is left
// out (the sub-window's render timer fires at once); it adds its 250 ms.
// full_loads counts the pages loaded whole while typing: none is expected.
void text_change_to_subwindow_preview(benchmark::State& state) {
    if (!fill_cache(true, true)) {
        state.SkipWithError("the real page libraries are missing: run scripts/fetch-test-assets "
                            "with the build folder's test-assets as its destination");
        return;
    }
    const QString folder = scratch->filePath(QStringLiteral("documentos"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/largo.md");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(markdown_text(100 * 1024).toUtf8()) < 0) {
            state.SkipWithError("the document could not be written");
            return;
        }
    }
    tavrin::EditorSubWindow editor(path);
    editor.resize(1600, 900);
    editor.show();
    tavrin::WebPreview* preview = editor.web_preview();
    auto* render_timer = editor.findChild<QTimer*>(QStringLiteral("render_timer"));
    if (preview == nullptr || render_timer == nullptr) {
        state.SkipWithError("the sub-window has no web preview");
        return;
    }
    render_timer->setInterval(0);
    {
        LoadWait first(editor.preview());
        editor.toggle_split_view(true);
        if (!first.wait()) {
            state.SkipWithError("the first page did not load");
            return;
        }
    }
    if (!diagrams_drawn(preview)) {
        state.SkipWithError("the diagrams of the first page were not drawn");
        return;
    }
    int full_loads = 0;
    LoadCount loads(editor.preview(), &full_loads);

    QTextCursor end(editor.editor()->document());
    end.movePosition(QTextCursor::End);
    int change = 0;
    for (auto _ : state) {
        const QString marker = QStringLiteral("marca%1").arg(++change);
        // Not innerText: the preview leaves blocks far off screen unlaid out,
        // and innerText leaves out what is not laid out.
        const QString check =
            QStringLiteral("!!(document.body&&document.body.textContent.indexOf('%1')>=0&&"
                           "document.querySelectorAll('.mermaid:not([data-processed])')"
                           ".length===0)")
                .arg(marker);
        end.insertText(QLatin1Char(' ') + marker);
        QElapsedTimer waited;
        waited.start();
        while (!evaluate(preview, check).toBool()) {
            if (waited.elapsed() > 120000) {
                state.SkipWithError("the page did not follow the text");
                return;
            }
        }
    }
    state.counters["full_loads"] = full_loads;
}
BENCHMARK(text_change_to_subwindow_preview)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// What the window's thread does with a rendered page before the engine has
// it: cutting its body, checking that it can go in place and building the
// update script, for a document of kb KB, as while typing: the page kept the
// sources of the update before.
void in_place_update_preparation(benchmark::State& state) {
    const QString text = markdown_text(state.range(0) * 1024);
    tavrin::MarkdownRenderer renderer;
    const auto shown = tavrin::preview_page(renderer.render_html(text).html);
    const QString next_html = renderer.render_html(text + QStringLiteral("x")).html;
    quint64 serial = 0;
    for (auto _ : state) {
        const auto next = tavrin::preview_page(next_html);
        if (!tavrin::can_update_in_place(*shown, *next)) {
            state.SkipWithError("the page cannot go in place");
            return;
        }
        const quint64 kept = serial;
        benchmark::DoNotOptimize(tavrin::in_place_update_script(*shown, *next, ++serial, kept));
    }
}
BENCHMARK(in_place_update_preparation)
    ->ArgName("kb")
    ->Arg(100)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

// The renderer alone, for the share of the figure above that is not the
// engine's.
void render_100kb(benchmark::State& state) {
    const QString text = markdown_text(100 * 1024);
    tavrin::MarkdownRenderer renderer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render_html(text));
    }
}
BENCHMARK(render_100kb)->Unit(benchmark::kMillisecond);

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

#include "bench_preview.moc"
