// The outline's headings as parsed from a document's text.
#include "services/outline.h"
#include "test_main.h"

using namespace tavrin;

class TestOutline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headings() {
        const QString text = QStringLiteral(
            "# Uno\n"         // 1
            "texto\n"         // 2
            "   ##Dos ##\n"   // 3: no space needed; trailing hashes stay
            "```python\n"     // 4
            "# no\n"          // 5: inside a fence
            "```\n"           // 6
            "####### siete\n" // 7: level 7
            "###\n"           // 8: no title
            "Setext\n===\n"   // 9, 10
            "\t### Tres\n"    // 11
            "```\n# oculto"); // 12, 13: never closed
        const std::vector<Heading> found = parse_headings(text);
        QCOMPARE(found.size(), std::size_t(3));
        QCOMPARE(found[0].line, 1);
        QCOMPARE(found[0].title, QStringLiteral("Uno"));
        QCOMPARE(found[1].line, 3);
        QCOMPARE(found[1].level, 2);
        QCOMPARE(found[1].title, QStringLiteral("Dos ##"));
        QCOMPARE(found[2].line, 11);
        QCOMPARE(found[2].level, 3);
    }
};

TAVRIN_TEST_MAIN(TestOutline)
#include "test_outline.moc"
