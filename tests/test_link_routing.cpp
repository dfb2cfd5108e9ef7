// Where a link followed in the preview leads.
#include "services/link_routing.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace tavrin;
using tavrin::testing::write_bytes;

// Feeds links of many kinds to route_link and compares the kind of route, the fragment and, for
// documents, the path. The rows are plain text in which a leading "@" stands for the workspace
// folder, because that folder is temporary and made anew for every row. The test creates the files
// first, turns the text into a URL and only then asks for the route, so existing and missing
// targets can be told apart.
class TestLinkRouting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Where a link followed in the preview leads: a document can point
    // anywhere on the user's disk, so a local file that would run something
    // when opened is left alone.
    void links_are_routed_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fragment");
        using Kind = LinkRoute::Kind;
        // The kind travels as an int, so the enum needs no metatype of its own.
        const auto row = [](const char* name, const QString& link, Kind kind,
                            const QString& fragment = QString()) {
            QTest::newRow(name) << link << int(kind) << fragment;
        };
        // The fragment column stays empty despite "#c": only a document route is expected to hand
        // one back.
        row("a web address", QStringLiteral("https://example.org/a?b#c"), Kind::outside);
        row("a plain web address", QStringLiteral("http://example.org/"), Kind::outside);
        row("a mail address", QStringLiteral("mailto:ana@example.org"), Kind::outside);
        row("a script address", QStringLiteral("javascript:alert(1)"), Kind::ignore);
        row("a data address", QStringLiteral("data:text/html,<p>x</p>"), Kind::ignore);
        row("a note with a heading", QStringLiteral("@/otra nota.md#resultados"), Kind::document,
            QStringLiteral("resultados"));
        row("a note of the long extension", QStringLiteral("@/Nota.markdown"), Kind::document);
        row("a missing note", QStringLiteral("@/falta.md"), Kind::ignore);
        row("a folder", QStringLiteral("@/carpeta"), Kind::ignore);
        row("a picture", QStringLiteral("@/dibujo.png"), Kind::outside);
        // Neither this file nor the note in the next row is in the workspace; the note is still
        // opened as a document, while the text file is ignored.
        row("a file outside the workspace", QStringLiteral("@/../fuera.txt"), Kind::ignore);
        row("a note outside the workspace", QStringLiteral("@/../fuera.md"), Kind::document);
        row("a program", QStringLiteral("@/programa.sh"), Kind::ignore);
        row("a desktop entry", QStringLiteral("@/lanzador.desktop"), Kind::ignore);
    }

    void links_are_routed() {
        QFETCH(QString, link);
        QFETCH(int, kind);
        QFETCH(QString, fragment);
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/area");
        for (const char* name : {"otra nota.md", "Nota.markdown", "dibujo.png", "programa.sh",
                                 "lanzador.desktop", "../fuera.txt", "../fuera.md"}) {
            write_bytes(root + QLatin1Char('/') + QLatin1String(name), "x");
        }
        // Gives the script its executable bit. The desktop entry is not given one here, yet it is
        // expected to be ignored too.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/programa.sh"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // QDir::mkdir makes no parents, so the writes above must come first.
        QVERIFY(QDir(root).mkdir(QStringLiteral("carpeta")));
        QUrl url(link);
        if (link.startsWith(QLatin1Char('@'))) {
            const QString rest = link.mid(1);
            // The part before "#" becomes the path, and cleanPath resolves "..": "@/../fuera.md"
            // ends up beside the workspace folder. Passed whole to fromLocalFile, the "#" would
            // count as part of the file name.
            url = QUrl::fromLocalFile(
                QDir::cleanPath(root + rest.section(QLatin1Char('#'), 0, 0)));
            if (rest.contains(QLatin1Char('#'))) {
                url.setFragment(rest.section(QLatin1Char('#'), 1));
            }
        }
        const LinkRoute route = route_link(url, root);
        QCOMPARE(int(route.kind), kind);
        QCOMPARE(route.fragment, fragment);
        if (route.kind == LinkRoute::Kind::document) {
            QCOMPARE(route.path, url.toLocalFile());
        }
    }
};

TAVRIN_TEST_MAIN(TestLinkRouting)
#include "test_link_routing.moc"
