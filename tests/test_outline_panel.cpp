// The outline of a document's headings on its own: the tree it makes of a
// text, the pause and the work off the window's thread, and the jump it asks for.
#include "outline_shape.h"
#include "test_main.h"
#include "ui/document/outline_panel.h"

#include <QSignalSpy>
#include <QThreadPool>

using namespace tavrin;
using tavrin::testing::outline_shape;

namespace {

// Lets every heading search of the pool end and its result come back.
void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

class TestOutlinePanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outline_rules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shape");
        QTest::newRow("skipped levels nest under the nearest") << "# A\n### B\n## C\n# D"
                                                               << "A@1[B@2,C@3],D@4";
        QTest::newRow("shallower first") << "## X\n# Y\n### Z"
                                         << "X@1,Y@2[Z@3]";
        QTest::newRow("no space needed, trailing hashes kept") << "#Uno\n## Dos ##"
                                                               << "Uno@1[Dos ##@2]";
        QTest::newRow("indented, and setext ignored") << "   ## Sangría\nTítulo\n==="
                                                      << "Sangría@1";
        QTest::newRow("levels over six and empty titles") << "####### siete\n###\n# ok"
                                                          << "ok@3";
        QTest::newRow("backtick fences hide headings")
            << "```\n# no\n```\n# sí\n~~~\n# también\n~~~"
            << "sí@4,también@6";
        QTest::newRow("an unclosed fence hides the rest") << "# a\n```py\n# b\n# c"
                                                          << "a@1";
    }

    void outline_rules() {
        QFETCH(QString, text);
        QFETCH(QString, shape);
        OutlinePanel outline([text] { return text; });
        outline.refresh();
        QCOMPARE(outline_shape(outline.invisibleRootItem()), shape);
        QVERIFY(outline.isHeaderHidden());
    }

    // Typing in a paragraph changes no heading: the tree keeps its entries,
    // an entry the user folded stays folded (rebuilding a long document's
    // froze the window), however the headings were found.
    void unchanged_headings_leave_the_tree_alone_data() {
        QTest::addColumn<bool>("off_the_thread");
        QTest::newRow("at once") << false;
        QTest::newRow("off the window's thread") << true;
    }

    void unchanged_headings_leave_the_tree_alone() {
        QFETCH(bool, off_the_thread);
        QString text = QStringLiteral("# Uno\n\npárrafo\n\n## Dos\n");
        OutlinePanel outline([&text] { return text; });
        outline.refresh();
        outline.topLevelItem(0)->setExpanded(false);
        const auto find = [&] {
            if (off_the_thread) {
                outline.refresh_later(text);
                settle();
            } else {
                outline.refresh();
            }
        };
        text = QStringLiteral("# Uno\n\npárrafo más largo\n\n## Dos\n");
        find();
        QVERIFY(!outline.topLevelItem(0)->isExpanded());
        text = QStringLiteral("# Uno\n\n## Dos\n");
        find();
        QCOMPARE(outline_shape(outline.invisibleRootItem()), QStringLiteral("Uno@1[Dos@3]"));
        QVERIFY(outline.topLevelItem(0)->isExpanded());
    }

    // Headings found on the window's thread are newer than any search still
    // on its way, whose result must not replace them.
    void the_newest_text_wins() {
        QString text = QStringLiteral("# Nuevo\n");
        OutlinePanel outline([&text] { return text; });
        outline.refresh_later(QStringLiteral("# Viejo\n"));
        outline.refresh();
        settle();
        QCOMPARE(outline_shape(outline.invisibleRootItem()), QStringLiteral("Nuevo@1"));
    }

    void a_pause_in_typing_finds_the_headings() {
        QString text = QStringLiteral("# Uno\n");
        OutlinePanel outline([&text] { return text; });
        outline.refresh();
        text = QStringLiteral("# Uno\n# Dos\n");
        outline.refresh_after_pause();
        QCOMPARE(outline.topLevelItemCount(), 1);
        QTRY_COMPARE(outline_shape(outline.invisibleRootItem()), QStringLiteral("Uno@1,Dos@2"));
    }

    void activating_an_entry_asks_for_its_line() {
        OutlinePanel outline([] { return QStringLiteral("intro\n\n# Uno\n\n## Dos\n"); });
        outline.refresh();
        QSignalSpy jumps(&outline, &OutlinePanel::heading_activated);
        Q_EMIT outline.itemActivated(outline.topLevelItem(0)->child(0), 0);
        QCOMPARE(jumps.size(), 1);
        QCOMPARE(jumps.first().first().toInt(), 5);
        // An entry that names no heading asks for nothing.
        auto* stray = new QTreeWidgetItem(QStringList{QStringLiteral("suelto")});
        outline.addTopLevelItem(stray);
        Q_EMIT outline.itemActivated(stray, 0);
        QCOMPARE(jumps.size(), 1);
    }
};

TAVRIN_TEST_MAIN(TestOutlinePanel)

#include "test_outline_panel.moc"
