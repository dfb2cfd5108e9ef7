// The diagnostics report: what it says of the engine, the page libraries' cache and the prefetch tool.
#include "services/diagnostics.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::write_bytes;

namespace {

using Kind = CacheFileState::Kind;

const QStringList cache_files = {
    QStringLiteral("katex/katex.min.css"),        QStringLiteral("katex/katex.min.js"),
    QStringLiteral("katex/auto-render.min.js"),   QStringLiteral("highlight/github.min.css"),
    QStringLiteral("highlight/highlight.min.js"), QStringLiteral("mermaid/mermaid.min.js"),
};

const QString vendor = QStringLiteral("/datos/Tavrin/vendor");

std::vector<CacheFileState> states(const QList<Kind>& kinds) {
    std::vector<CacheFileState> result;
    for (int i = 0; i < cache_files.size(); ++i) {
        const Kind kind = kinds[i];
        result.push_back({kind, cache_files[i], vendor + QLatin1Char('/') + cache_files[i],
                          kind == Kind::present ? 1000 + i : 0});
    }
    return result;
}

QString tail(const QString& cache_lines) {
    return QStringLiteral("Carpeta de datos del programa: /datos/Tavrin\n"
                          "Copia local de las bibliotecas: /datos/Tavrin/vendor\n"
                          "\n"
                          "Estado de la copia local:\n") +
           cache_lines +
           QStringLiteral(
               "\n"
               "\n"
               "Sin conexión a internet:\n"
               "- Las fórmulas (KaTeX), los diagramas (Mermaid) y el color del código "
               "(highlight.js) de la vista previa y de las exportaciones se cargan de la copia "
               "local cuando está; si no, de la copia instalada con el programa, y si tampoco "
               "está, de internet, cuando las preferencias lo permiten. Sin ninguna, se ven como "
               "texto.\n"
               "- tavrin-prefetch es un programa aparte que descarga las bibliotecas que faltan "
               "a la copia local, para trabajar después sin conexión. Se ejecuta una vez en un "
               "terminal, con conexión, y escribe cada archivo que guarda:\n"
               "    /opt/t/tavrin-prefetch [URL_BASE]\n"
               "- La dirección (URL_BASE) es opcional: sin ella descarga del servidor público de "
               "npm; con ella, de un servidor espejo (de la empresa, por ejemplo) que ofrezca las "
               "mismas rutas /npm/…");
}

const QString all_missing = QStringLiteral("- FALTA  katex/katex.min.css\n"
                                           "- FALTA  katex/katex.min.js\n"
                                           "- FALTA  katex/auto-render.min.js\n"
                                           "- FALTA  highlight/github.min.css\n"
                                           "- FALTA  highlight/highlight.min.js\n"
                                           "- FALTA  mermaid/mermaid.min.js");

} // namespace

Q_DECLARE_METATYPE(CacheFileState::Kind)

class TestDiagnostics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void report_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QList<Kind>>("kinds");
        QTest::addColumn<QString>("expected");

        const QList<Kind> none(6, Kind::missing);
        const QList<Kind> all(6, Kind::present);
        QTest::newRow("empty cache, web engine available")
            << true << QString() << none
            << QStringLiteral("Motor web (QtWebEngine) disponible: sí\n") + tail(all_missing);
        QTest::newRow("full cache")
            << true << QString() << all
            << QStringLiteral("Motor web (QtWebEngine) disponible: sí\n") +
                   tail(QStringLiteral("- OK  katex/katex.min.css (1000 bytes)\n"
                                       "- OK  katex/katex.min.js (1001 bytes)\n"
                                       "- OK  katex/auto-render.min.js (1002 bytes)\n"
                                       "- OK  highlight/github.min.css (1003 bytes)\n"
                                       "- OK  highlight/highlight.min.js (1004 bytes)\n"
                                       "- OK  mermaid/mermaid.min.js (1005 bytes)"));
        // The pages load a zero-byte file from the CDN, so it is not OK.
        QTest::newRow("zero-byte file counts as missing")
            << true << QString() << QList<Kind>{Kind::present, Kind::empty,   Kind::present,
                                                Kind::present, Kind::missing, Kind::error}
            << QStringLiteral("Motor web (QtWebEngine) disponible: sí\n") +
                   tail(QStringLiteral("- OK  katex/katex.min.css (1000 bytes)\n"
                                       "- FALTA  katex/katex.min.js (0 bytes)\n"
                                       "- OK  katex/auto-render.min.js (1002 bytes)\n"
                                       "- OK  highlight/github.min.css (1003 bytes)\n"
                                       "- FALTA  highlight/highlight.min.js\n"
                                       "- ERROR  /datos/Tavrin/vendor/mermaid/mermaid.min.js"));
        QTest::newRow("no web engine, with the probe's reason")
            << false << QStringLiteral("libtavrin_webengine.so: cannot open shared object file")
            << none
            << QStringLiteral("Motor web (QtWebEngine) disponible: no\n"
                              "Motivo: libtavrin_webengine.so: cannot open shared object file\n") +
                   tail(all_missing);
        QTest::newRow("no web engine, no reason given")
            << false << QString() << none
            << QStringLiteral("Motor web (QtWebEngine) disponible: no\n") + tail(all_missing);
        QTest::newRow("a reason is not shown when the engine is available")
            << true << QStringLiteral("stale") << none
            << QStringLiteral("Motor web (QtWebEngine) disponible: sí\n") + tail(all_missing);
    }

    void report() {
        QFETCH(bool, available);
        QFETCH(QString, reason);
        QFETCH(QList<Kind>, kinds);
        QFETCH(QString, expected);
        const QString text = diagnostics_report(
            {available, reason, QStringLiteral("/datos/Tavrin"), vendor, states(kinds),
             QStringLiteral("/opt/t/tavrin-prefetch [URL_BASE]")});
        QCOMPARE(text, expected);
    }

    // The report is read by users of a Spanish program: the words of Qt's
    // API and English ones that once stood in it stay out of it, whatever
    // the facts. Names of programs and libraries are not words.
    void report_speaks_spanish_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("word");
        for (const bool available : {true, false}) {
            for (const char* word : {"True", "False", "AppDataLocation", "offline", "preview"}) {
                QTest::addRow("%s, web engine %s", word, available ? "on" : "off")
                    << available << QString::fromLatin1(word);
            }
        }
    }

    void report_speaks_spanish() {
        QFETCH(bool, available);
        QFETCH(QString, word);
        const QString text = diagnostics_report(
            {available, QString(), QStringLiteral("/d"), QStringLiteral("/d/v"),
             states(QList<Kind>(6, Kind::missing)), QStringLiteral("/p/tavrin-prefetch [URL_BASE]"),
             CacheFontsState{QStringLiteral("katex/fonts"), false, 0, 0, 0}});
        QVERIFY2(!text.contains(word, Qt::CaseInsensitive), qPrintable(text));
        // What the tool is, where it runs and what its address is for.
        QVERIFY(text.contains(QStringLiteral("tavrin-prefetch es un programa")));
        QVERIFY(text.contains(QStringLiteral("en un terminal")));
        QVERIFY(text.contains(QStringLiteral("La dirección (URL_BASE) es opcional")));
    }

    // What the report lists must follow the files on disk, as the pages do.
    void inspect_cache_files_reads_the_folder() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("vendor"));
        QVERIFY(QDir().mkpath(folder));
        write_bytes(folder + QStringLiteral("/katex/katex.min.css"), QByteArray(123, 'x'));
        write_bytes(folder + QStringLiteral("/katex/katex.min.js"), QByteArray());
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/mermaid/mermaid.min.js")));

        const std::vector<CacheFileState> found = inspect_cache_files(folder);
        QCOMPARE(found.size(), std::size_t(6));
        QStringList relative;
        for (const CacheFileState& state : found) {
            relative.append(state.relative);
            QCOMPARE(state.path, folder + QLatin1Char('/') + state.relative);
        }
        QCOMPARE(relative, cache_files);
        QCOMPARE(found[0].kind, Kind::present);
        QCOMPARE(found[0].size, qint64(123));
        QCOMPARE(found[1].kind, Kind::empty);
        QCOMPARE(found[2].kind, Kind::missing);
        QCOMPARE(found[5].kind, Kind::error);

        // A cache folder that could not be made: nothing can be checked.
        for (const CacheFileState& state :
             inspect_cache_files(dir.filePath(QStringLiteral("absent")))) {
            QCOMPARE(state.kind, Kind::error);
        }
    }

    // The fonts are one line after the six files, counted against what the
    // cached style sheet names.
    void katex_fonts_line_follows_the_disk_data() {
        QTest::addColumn<QByteArray>("style_sheet");
        QTest::addColumn<QStringList>("fonts"); // written with 10 bytes each
        QTest::addColumn<QString>("expected");
        const QByteArray two = ".a{src:url(fonts/KaTeX_Main-Regular.woff2) format(\"woff2\"),"
                               "url(fonts/KaTeX_Main-Regular.ttf)}.b{src:url(fonts/"
                               "KaTeX_Main-Regular.woff2)}";
        const QString folder = QDir::toNativeSeparators(QStringLiteral("katex/fonts"));
        QTest::newRow("no style sheet")
            << QByteArray() << QStringList{} << QStringLiteral("- FALTA  ") + folder;
        QTest::newRow("none of the named fonts")
            << two << QStringList{} << QStringLiteral("- FALTA  %1 (0 de 2 fuentes)").arg(folder);
        QTest::newRow("one of two, an unnamed file does not count")
            << two
            << QStringList{QStringLiteral("KaTeX_Main-Regular.ttf"), QStringLiteral("otra.woff")}
            << QStringLiteral("- FALTA  %1 (1 de 2 fuentes)").arg(folder);
        QTest::newRow("all named fonts")
            << two
            << QStringList{QStringLiteral("KaTeX_Main-Regular.woff2"),
                           QStringLiteral("KaTeX_Main-Regular.ttf")}
            << QStringLiteral("- OK  %1 (2 fuentes, 20 bytes)").arg(folder);
    }

    void katex_fonts_line_follows_the_disk() {
        QFETCH(QByteArray, style_sheet);
        QFETCH(QStringList, fonts);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("vendor"));
        QVERIFY(QDir().mkpath(folder));
        if (!style_sheet.isEmpty()) {
            write_bytes(folder + QStringLiteral("/katex/katex.min.css"), style_sheet);
        }
        for (const QString& font : fonts) {
            write_bytes(folder + QStringLiteral("/katex/fonts/") + font, QByteArray(10, 'f'));
        }
        QCOMPARE(katex_fonts_line(inspect_katex_fonts(folder)), expected);

        const QString text = diagnostics_report(
            {true, QString(), QStringLiteral("/datos/Tavrin"), vendor,
             states(QList<Kind>(6, Kind::missing)),
             QStringLiteral("/opt/t/tavrin-prefetch [URL_BASE]"), inspect_katex_fonts(folder)});
        QCOMPARE(text, QStringLiteral("Motor web (QtWebEngine) disponible: sí\n") +
                           tail(all_missing + QLatin1Char('\n') + expected));
    }

    void cache_file_line_uses_native_separators() {
        const CacheFileState present{Kind::present, QStringLiteral("katex/katex.min.css"),
                                     QStringLiteral("/v/katex/katex.min.css"), 7};
        QCOMPARE(cache_file_line(present),
                 QStringLiteral("- OK  %1 (7 bytes)")
                     .arg(QDir::toNativeSeparators(QStringLiteral("katex/katex.min.css"))));
        const CacheFileState error{Kind::error, QStringLiteral("katex/katex.min.css"),
                                   QStringLiteral("/v/katex/katex.min.css"), 0};
        QCOMPARE(cache_file_line(error),
                 QStringLiteral("- ERROR  %1")
                     .arg(QDir::toNativeSeparators(QStringLiteral("/v/katex/katex.min.css"))));
    }

    // The hint must name a tool that really exists for this build.
    void prefetch_tool_of_the_build() {
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QCOMPARE(prefetch_tool_path(bin), QStringLiteral(TAVRIN_PREFETCH_TOOL));
        QVERIFY(QFileInfo(prefetch_tool_path(bin)).isExecutable());

        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share/tavrin"))));
#ifdef Q_OS_WIN
        QCOMPARE(prefetch_tool_path(bin), bin + QStringLiteral("/tavrin-prefetch.exe"));
#else
        QCOMPARE(prefetch_tool_path(bin), bin + QStringLiteral("/tavrin-prefetch"));
#endif
    }

    void prefetch_command_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/usr/bin/tavrin-prefetch"
                               << QDir::toNativeSeparators(
                                      QStringLiteral("/usr/bin/tavrin-prefetch")) +
                                      QStringLiteral(" [URL_BASE]");
        QTest::newRow("with spaces quoted") << "/home/ana/mis cosas/tavrin-prefetch"
                                            << QStringLiteral("\"%1\" [URL_BASE]")
                                                   .arg(QDir::toNativeSeparators(QStringLiteral(
                                                       "/home/ana/mis cosas/tavrin-prefetch")));
    }

    void prefetch_command() {
        QFETCH(QString, tool);
        QFETCH(QString, expected);
        QCOMPARE(tavrin::prefetch_command(tool), expected);
    }
};

TAVRIN_TEST_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
