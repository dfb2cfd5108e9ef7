// File paths: where an open document is once a folder moved.
#include "services/file_paths.h"
#include "test_main.h"

using namespace tavrin;

class TestFilePaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Where an open document is once a folder moved ("" where it stays).
    void paths_after_move_data() {
        // The columns must be declared before the first row, in the order the rows stream their
        // values.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("moved_to");
        QTest::addColumn<QString>("after");
        QTest::newRow("the folder itself") << "/w/sub" << "/w/sub" << "/w/nueva" << "/w/nueva";
        QTest::newRow("a file in it") << "/w/sub/c.md" << "/w/sub" << "/w/nueva" << "/w/nueva/c.md";
        QTest::newRow("deeper") << "/w/sub/d/e.md" << "/w/sub" << "/w/nueva" << "/w/nueva/d/e.md";
        QTest::newRow("moved into another folder")
            << "/w/sub/c.md" << "/w/sub" << "/w/otra/sub" << "/w/otra/sub/c.md";
        // "/w/sub2" begins with "/w/sub" as text, so a bare prefix test would move it; the match
        // has to end at a "/".
        QTest::newRow("a sibling sharing the prefix") << "/w/sub2/c.md" << "/w/sub" << "/w/nueva" << "";
        QTest::newRow("outside") << "/w/a.md" << "/w/sub" << "/w/nueva" << "";
        // The root already ends in the separator, so "/a.md" must give "/w/a.md" without losing or
        // doubling a slash.
        QTest::newRow("below the root folder") << "/a.md" << "/" << "/w" << "/w/a.md";
    }

    void paths_after_move() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, moved_to);
        QFETCH(QString, after);
        // An empty optional becomes "", the table's mark for a document that stays.
        QCOMPARE(path_after_move(path, folder, moved_to).value_or(QString()), after);
        // Both functions must agree, and the folder itself counts as within.
        QCOMPARE(is_within(path, folder), !after.isEmpty());
    }
};

TAVRIN_TEST_MAIN(TestFilePaths)
#include "test_file_paths.moc"
