// The read-outs under a document on their own: the cursor's place, and the
// counts of its text at once, off the window's thread and after a pause.
#include "test_main.h"
#include "ui/document/document_readouts.h"

#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

using namespace tavrin;
using Counting = DocumentReadouts::Counting;

namespace {

// Lets every count of the pool end and its result come back.
void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

class TestDocumentReadouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void counts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QStringLiteral("Palabras 0 | Caracteres 0");
        QTest::newRow("tab, line feed and no-break space part words")
            << QStringLiteral("hola\tmundo\n\u00a0x")
            << QStringLiteral("Palabras 3 | Caracteres 13");
        QTest::newRow("an emoji is one character")
            << QStringLiteral("Dos palabras 😀") << QStringLiteral("Palabras 3 | Caracteres 14");
    }

    void counts() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        DocumentReadouts at_once([] { return QString(); });
        at_once.count(text, Counting::at_once);
        QCOMPARE(at_once.counts_label()->text(), shown);
        DocumentReadouts later([] { return QString(); });
        later.count(text, Counting::off_the_thread);
        QTRY_COMPARE(later.counts_label()->text(), shown);
    }

    // Counts made on the window's thread are newer than any still on its
    // way, whose result must not replace them.
    void the_newest_count_wins() {
        DocumentReadouts readouts([] { return QString(); });
        readouts.count(QStringLiteral("uno dos tres"), Counting::off_the_thread);
        readouts.count(QStringLiteral("uno"), Counting::at_once);
        settle();
        QCOMPARE(readouts.counts_label()->text(), QStringLiteral("Palabras 1 | Caracteres 3"));
    }

    void a_pause_in_typing_counts_the_text() {
        QString text = QStringLiteral("uno");
        DocumentReadouts readouts([&text] { return text; });
        readouts.count(text, Counting::at_once);
        text = QStringLiteral("uno dos");
        readouts.count_after_pause();
        QCOMPARE(readouts.counts_label()->text(), QStringLiteral("Palabras 1 | Caracteres 3"));
        QTRY_COMPARE(readouts.counts_label()->text(), QStringLiteral("Palabras 2 | Caracteres 7"));
    }

    // A count that a pause has made due is done with the text given, and the
    // pause is over; with none due, the text given is not counted.
    void a_due_count_takes_the_text_at_hand() {
        DocumentReadouts readouts([] { return QStringLiteral("del editor"); });
        readouts.count_if_due(QStringLiteral("a b c d e"));
        settle();
        QCOMPARE(readouts.counts_label()->text(), QStringLiteral("Palabras 0 | Caracteres 0"));
        readouts.count_after_pause();
        readouts.count_if_due(QStringLiteral("a b c d"));
        QVERIFY(!readouts.findChild<QTimer*>()->isActive());
        QTRY_COMPARE(readouts.counts_label()->text(), QStringLiteral("Palabras 4 | Caracteres 7"));
    }

    void position_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << QStringLiteral("ab\ncde") << 0 << QStringLiteral("Ln 1, Col 1");
        QTest::newRow("second line")
            << QStringLiteral("ab\ncde") << 5 << QStringLiteral("Ln 2, Col 3");
        QTest::newRow("an emoji takes two columns")
            << QStringLiteral("😀x") << 3 << QStringLiteral("Ln 1, Col 4");
    }

    void position() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, shown);
        QTextDocument document(text);
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        DocumentReadouts readouts([] { return QString(); });
        readouts.show_position(cursor);
        QCOMPARE(readouts.position_label()->text(), shown);
    }
};

TAVRIN_TEST_MAIN(TestDocumentReadouts)

#include "test_document_readouts.moc"
