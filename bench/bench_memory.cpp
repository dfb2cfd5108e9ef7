// Resident memory of the whole program: the main window in this process and,
// with the web engine, the engine's helper processes below it, summed as RSS
// and PSS from /proc/PID/smaps_rollup, and the program's heap in use (what
// the allocator holds but has not given back is not in it). Steps: idle;
// 5 rounds of opening 20 documents of 100 KB and closing them again (growth
// from round to round is a leak); the 20 documents with their previews shown;
// a 1 MB Markdown document in the editor, without its preview and then with
// it (each 5 s after it is shown), after 10 and 20 typing pauses with the
// preview shown (each edit rendered and put into the page), and after
// closing it.
//
//   bench_memory                  both engines, one after the other, the web
//                                 engine with and without the page libraries
//   bench_memory --engine=web     the web-engine preview only
//   bench_memory --engine=text    the text-browser preview only
//   --no-libraries                the web engine's pages without the page
//                                 libraries (an empty offline cache, offline)
//   --processes                   also each process of the tree at every step
//   --only-large                  only the 1 MB document, in a fresh program
//   --breakdown                   instead: the heap that each part of an open
//                                 1 MB document takes, part by part
//   --document=PATH               a real Markdown file in place of the
//                                 generated 1 MB document (its own size is
//                                 the one the figures are divided by)
//
// With the web engine the offline cache holds the real page libraries when
// scripts/fetch-test-assets has laid them out in the build folder, as a user
// who ran the prefetch has them. Runs offscreen unless QT_QPA_PLATFORM names
// a platform (xvfb-run -a with QT_QPA_PLATFORM=xcb shows the real window).
// Settings and data live in a temporary folder.
#include "bench_support.h"
#include "services/markdown_renderer.h"
#include "services/outline.h"
#include "services/text_file.h"
#include "services/vendor_assets.h"
#include "startup.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "ui/markdown_highlighter.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int settle_ms = 5000;
constexpr int rounds = 5;
constexpr int small_documents = 20;
// Each pause is longer than the preview's typing delay and a 1 MB render.
constexpr int typing_pauses = 10;
constexpr int typing_pause_ms = 1500;
constexpr qsizetype large_size = 1024 * 1024;
constexpr qsizetype small_size = 100 * 1024;

bool show_processes = false;
bool with_libraries = true;
bool only_large = false;
// Set by --document: the file that stands for the generated large document.
QString given_document;

struct ProcessMemory {
    int pid = 0;
    QString name;
    double rss_mib = 0;
    double pss_mib = 0;
};

// The parent of every process, read from /proc/PID/stat (the name in
// brackets may hold spaces and brackets; the parent comes after the last).
std::map<int, int> parents() {
    std::map<int, int> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1) {
            result[pid] = fields[1].toInt();
        }
    }
    return result;
}

ProcessMemory process_memory(int pid) {
    ProcessMemory memory;
    memory.pid = pid;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        memory.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return memory;
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        const double mib = parts[1].toDouble() / 1024.0;
        if (parts[0] == "Rss:") {
            memory.rss_mib = mib;
        } else if (parts[0] == "Pss:") {
            memory.pss_mib = mib;
        }
    }
    return memory;
}

// The mappings of this process that hold the most resident memory.
void print_largest_mappings() {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return;
    }
    std::vector<std::pair<double, QString>> mappings;
    QString name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-')) {
            name = parts.size() >= 6 ? QString::fromLocal8Bit(parts[5]) : QStringLiteral("[anon]");
        } else if (parts.size() >= 2 && parts[0] == "Rss:") {
            mappings.emplace_back(parts[1].toDouble() / 1024.0, name);
        }
    }
    std::sort(mappings.begin(), mappings.end(), std::greater<>());
    for (size_t i = 0; i < mappings.size() && i < 4; ++i) {
        std::printf("                 %7.1f MiB %s\n", mappings[i].first,
                    qPrintable(mappings[i].second));
    }
}

// This process and every process below it.
std::vector<ProcessMemory> process_tree() {
    const std::map<int, int> parent_of = parents();
    std::vector<int> tree{int(getpid())};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parent_of) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    std::vector<ProcessMemory> result;
    for (const int pid : tree) {
        result.push_back(process_memory(pid));
    }
    return result;
}

struct Figure {
    double rss_mib = 0;
    double pss_mib = 0;
    double own_rss_mib = 0;
    double heap_mib = 0;
    int processes = 0;
};

Figure report(const char* engine, const QString& step) {
    const std::vector<ProcessMemory> tree = process_tree();
    Figure figure;
    for (const ProcessMemory& process : tree) {
        figure.rss_mib += process.rss_mib;
        figure.pss_mib += process.pss_mib;
    }
    figure.own_rss_mib = tree.front().rss_mib;
    figure.processes = int(tree.size());
    const struct mallinfo2 heap = mallinfo2();
    figure.heap_mib = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    std::printf("%-5s %-44s RSS %7.1f MiB  PSS %7.1f MiB  (%d processes, program %.1f MiB, "
                "heap in use %.1f MiB)\n",
                engine, qPrintable(step), figure.rss_mib, figure.pss_mib, figure.processes,
                figure.own_rss_mib, figure.heap_mib);
    if (show_processes) {
        for (const ProcessMemory& process : tree) {
            std::printf("        %7d %-20s RSS %7.1f MiB  PSS %7.1f MiB\n", process.pid,
                        qPrintable(process.name), process.rss_mib, process.pss_mib);
            if (process.pid == getpid()) {
                print_largest_mappings();
            }
        }
    }
    std::fflush(stdout);
    return figure;
}

// Runs the event loop for a while: the page loads, the engine's processes
// start or end, deleted objects go.
void run_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the web view tells that its page has loaded, or
// for at most two minutes.
void wait_for_load(QWidget* view) {
    QEventLoop loop;
    QObject::connect(view, SIGNAL(loadFinished(bool)), &loop, SLOT(quit()));
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

void show_preview(tavrin::EditorSubWindow* editor, bool web) {
    if (web) {
        QTimer::singleShot(0, editor, [editor] { editor->tabs()->setCurrentIndex(1); });
        wait_for_load(editor->preview());
    } else {
        editor->tabs()->setCurrentIndex(1);
    }
}

QString markdown_text(qsizetype bytes) {
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Sección %1\n\n"
                               "Un párrafo con *énfasis*, **negrita**, `código` y un "
                               "[enlace](https://example.org/%1); la fórmula $E = mc^2$.\n\n"
                               "- elemento uno\n- elemento dos con $x_%1$\n\n"
                               "| columna | valor |\n|---|---|\n| a | %1 |\n\n"
                               "```python\ndef f%1(x):\n    return x * %1\n```\n\n")
                    .arg(i);
    }
    return text;
}

bool write_file(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// The large document's path: the given file, or the generated 1 MB one
// written into the folder.
QString large_document(const QTemporaryDir& folder) {
    if (!given_document.isEmpty()) {
        return QFileInfo(given_document).absoluteFilePath();
    }
    const QString large = folder.filePath(QStringLiteral("grande.md"));
    write_file(large, markdown_text(large_size));
    return large;
}

double large_document_mib(const QString& path) {
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The real page libraries and KaTeX's fonts into the offline cache, when the
// build folder has them.
bool fill_cache() {
    const QString assets = QStringLiteral(TAVRIN_TEST_ASSETS_DIR);
    const QString cache = tavrin::vendor_dir();
    for (const tavrin::VendorAsset& asset : tavrin::vendor_assets()) {
        const QString from = assets + QString::fromLatin1(asset.cdn_path);
        const QString to = cache + QLatin1Char('/') + QString::fromLatin1(asset.cache_file);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (QFileInfo(from).size() == 0 || !QFile::copy(from, to)) {
            return false;
        }
    }
    const QString fonts_from = assets + QLatin1String(tavrin::katex_fonts_cdn_path);
    const QString fonts_to = cache + QLatin1Char('/') + QLatin1String(tavrin::katex_fonts_folder);
    QDir().mkpath(fonts_to);
    for (const QString& name : QDir(fonts_from).entryList(QDir::Files)) {
        QFile::copy(fonts_from + QLatin1Char('/') + name, fonts_to + QLatin1Char('/') + name);
    }
    return true;
}

void close_all(tavrin::MainWindow& window) {
    // From the event loop, as a click on the menu does: the sub-windows are
    // deleted there and what follows their deletion runs as it would.
    QTimer::singleShot(0, window.mdi_area(), &QMdiArea::closeAllSubWindows);
    // A busy machine may take a while to delete a large document.
    for (int waited = 0; !window.mdi_area()->subWindowList().isEmpty() && waited < 60000;
         waited += 100) {
        run_for(100);
    }
    run_for(2000);
}

double heap_in_use_mib() {
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// The heap in use that each part of a 1 MB document takes, measured as the
// growth of the heap in use as the parts are made one after the other.
int run_breakdown(int argc, char** argv) {
    QTemporaryDir folder;
    tavrin::bench::use_private_folders(folder);
    QApplication app(argc, argv);
    tavrin::bench::name_application();
    const QString large = large_document(folder);
    std::printf("large document: %s, %.2f MiB\n", qPrintable(large), large_document_mib(large));
    run_for(100);

    double last = heap_in_use_mib();
    const auto part = [&last](const char* name, const QString& size = QString()) {
        QCoreApplication::processEvents();
        const double now = heap_in_use_mib();
        std::printf("%-52s %+8.1f MiB  %s\n", name, now - last, qPrintable(size));
        std::fflush(stdout);
        last = now;
    };
    const auto mib = [](qsizetype bytes) {
        return QStringLiteral("(%1 MiB of characters)").arg(double(bytes) / 1048576.0, 0, 'f', 1);
    };

    QString text = tavrin::read_text_file(large);
    part("text read from disk (QString)", mib(text.size() * 2));
    {
        QTextEdit plain;
        plain.setPlainText(text);
        part("editor document, not laid out, no colouring");
        plain.resize(1000, 800);
        plain.show();
        run_for(200);
        part("  + laid out and shown");
    }
    part("  (that editor deleted)");
    QTextEdit editor;
    new tavrin::MarkdownHighlighter(editor.document());
    editor.setPlainText(text);
    part("editor document with its colouring, not laid out");
    editor.resize(1000, 800);
    editor.show();
    run_for(200);
    part("  + laid out and shown");
    text.clear();
    text.squeeze();
    part("text read from disk dropped");

    QTreeWidget outline;
    for (const tavrin::Heading& heading : tavrin::parse_headings(editor.toPlainText())) {
        auto* item = new QTreeWidgetItem(QStringList{heading.title});
        item->setData(0, Qt::UserRole, QVariantList{heading.line, heading.level});
        outline.addTopLevelItem(item);
    }
    part("outline of headings", QStringLiteral("(%1 entries)").arg(outline.topLevelItemCount()));

    tavrin::MarkdownRenderer renderer;
    part("renderer");
    const QString plain_text = editor.toPlainText();
    part("editor text taken for the render (QString)", mib(plain_text.size() * 2));
    const tavrin::RenderResult result = renderer.render_html(plain_text);
    part("rendered page and table of contents (QString)",
         mib((result.html.size() + result.toc_html.size()) * 2));
    const QByteArray utf8 = result.html.toUtf8();
    part("page as UTF-8 for the web engine", mib(utf8.size()));

    QTextBrowser browser;
    browser.setHtml(result.html);
    part("text-browser preview's document, not laid out");
    browser.resize(1000, 800);
    browser.show();
    run_for(500);
    part("  + laid out and shown");
    return 0;
}

int run_engine(bool web, int argc, char** argv) {
    QTemporaryDir folder;
    tavrin::bench::use_private_folders(folder);
    if (web) {
        tavrin::bench::allow_webengine_as_root();
        const tavrin::WebEngineAvailability engine = tavrin::detect_webengine();
        if (!engine.available) {
            std::printf("web   the web engine module did not load: %s\n",
                        qPrintable(engine.reason));
            return 1;
        }
        tavrin::set_webengine_flag(true);
    }
    QApplication app(argc, argv);
    const auto window = tavrin::start_up(app, tavrin::detect_startup_paths());
    window->resize(1400, 900);
    const char* engine = web ? "web" : "text";
    if (web) {
        std::printf("web   page libraries in the offline cache: %s\n",
                    !with_libraries ? "no"
                    : fill_cache()  ? "yes"
                                    : "no (run scripts/fetch-test-assets)");
    }

    const QString large = large_document(folder);
    std::printf("%-5s large document: %s, %.2f MiB\n", engine, qPrintable(large),
                large_document_mib(large));
    QStringList smalls;
    for (int i = 0; i < small_documents; ++i) {
        smalls.append(folder.filePath(QStringLiteral("doc%1.md").arg(i, 2, 10, QLatin1Char('0'))));
        write_file(smalls.back(), markdown_text(small_size));
    }

    run_for(settle_ms);
    const Figure idle = report(engine, QStringLiteral("idle"));

    std::vector<Figure> closed;
    for (int round = 1; round <= rounds && !only_large; ++round) {
        for (const QString& path : smalls) {
            window->open_file(path);
        }
        run_for(settle_ms);
        report(engine, QStringLiteral("round %1: %2 documents of 100 KB open")
                           .arg(round)
                           .arg(small_documents));
        close_all(*window);
        closed.push_back(report(engine, QStringLiteral("round %1: closed").arg(round)));
    }

    // Each with its preview shown once: one page each in the web engine.
    if (!only_large) {
        for (const QString& path : smalls) {
            window->open_file(path);
            show_preview(window->editor_for(QFileInfo(path).canonicalFilePath()), web);
        }
        run_for(settle_ms);
        report(engine,
               QStringLiteral("%1 documents of 100 KB, previews shown").arg(small_documents));
        close_all(*window);
        report(engine, QStringLiteral("%1 documents with previews closed").arg(small_documents));
    }

    const Figure before = report(engine, QStringLiteral("before the 1 MB document"));
    window->open_file(large);
    tavrin::EditorSubWindow* editor = window->editor_for(QFileInfo(large).canonicalFilePath());
    if (editor == nullptr) {
        std::printf("%s   the 1 MB document did not open\n", engine);
        return 1;
    }
    run_for(settle_ms);
    const Figure without = report(engine, QStringLiteral("1 MB document, editor only"));
    show_preview(editor, web);
    run_for(settle_ms);
    const Figure with = report(engine, QStringLiteral("1 MB document with its preview"));
    // Typing with the preview shown: every pause renders the whole document
    // and puts it into the shown page; what a render leaves behind adds up.
    Figure typed;
    for (int i = 1; i <= 2 * typing_pauses; ++i) {
        QTextCursor cursor(editor->editor()->document());
        cursor.setPosition(editor->editor()->document()->characterCount() / 2);
        cursor.insertText(QStringLiteral("palabra%1 ").arg(i));
        run_for(typing_pause_ms);
        if (i % typing_pauses == 0) {
            run_for(settle_ms);
            typed =
                report(engine, QStringLiteral("1 MB with preview, after %1 typing pauses").arg(i));
        }
    }
    // Closing asks nothing about the typed words.
    editor->editor()->document()->setModified(false);
    close_all(*window);
    report(engine, QStringLiteral("1 MB document closed"));

    std::printf("%-5s 1 MB with preview: %.1f MiB RSS, %.1f MiB PSS (aim: under 600 MiB)\n", engine,
                with.rss_mib, with.pss_mib);
    std::printf("%-5s typing with the preview shown: %+.1f MiB RSS, %+.1f MiB PSS after %d "
                "pauses\n",
                engine, typed.rss_mib - with.rss_mib, typed.pss_mib - with.pss_mib,
                2 * typing_pauses);
    std::printf("%-5s 1 MB without preview, above the figure before it opened: %.1f MiB RSS, "
                "%.1fx the document (aim: under 15x); above idle: %.1f MiB\n",
                engine, without.rss_mib - before.rss_mib,
                (without.rss_mib - before.rss_mib) / large_document_mib(large),
                without.rss_mib - idle.rss_mib);
    if (!closed.empty()) {
        std::printf("%-5s growth over %d rounds after closing: %+.1f MiB RSS, %+.1f MiB PSS "
                    "(round 1 to round %d)\n",
                    engine, rounds, closed.back().rss_mib - closed.front().rss_mib,
                    closed.back().pss_mib - closed.front().pss_mib, rounds);
    }
    std::fflush(stdout);
    window->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string engine = "both";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--engine=", 9) == 0) {
            engine = argv[i] + 9;
        } else if (std::strcmp(argv[i], "--processes") == 0) {
            show_processes = true;
        } else if (std::strcmp(argv[i], "--only-large") == 0) {
            only_large = true;
        } else if (std::strcmp(argv[i], "--breakdown") == 0) {
            engine = "breakdown";
        } else if (std::strcmp(argv[i], "--no-libraries") == 0) {
            with_libraries = false;
        } else if (std::strncmp(argv[i], "--document=", 11) == 0) {
            given_document = QString::fromLocal8Bit(argv[i] + 11);
        }
    }
    if (engine == "breakdown") {
        return run_breakdown(argc, argv);
    }
    if (engine == "web" || engine == "text") {
        return run_engine(engine == "web", argc, argv);
    }
    // Each engine in a process of its own: the web engine, once loaded, stays
    // in the process and would weigh on the other's figures.
    int status = 0;
    for (const char* one : {"text", "web --no-libraries", "web"}) {
        std::string command = std::string("'") + argv[0] + "' --engine=" + one;
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], "--engine=", 9) != 0) {
                command += std::string(" ") + argv[i];
            }
        }
        status |= std::system(command.c_str());
    }
    return status == 0 ? 0 : 1;
}
