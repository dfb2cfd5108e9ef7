// Text statistics: counts, right-to-left letters, long lines and the editor's refusals.
#include "services/text_stats.h"
#include "test_main.h"

using namespace tavrin;

// Checks the text services that decide what the editor accepts and how a line is shown. Each test
// is a pair: the slot ending in _data fills a table, and Qt Test runs its partner once per row,
// where QFETCH reads the columns by name. The rows cluster around max_editor_line, max_wrapped_run
// and max_editor_bytes, so most of them are computed from those constants and follow a change of
// limit. The refusal functions answer with a message, and an empty one means accepted.
class TestTextStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void counts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("chars");
        QTest::newRow("empty") << QString() << 0 << 0;
        // The tab, the line feed and the no-break space together separate just one pair of words,
        // while each still counts as a character: 3 + 3 + 3 = 9.
        QTest::newRow("tab, line feed, no-break space")
            << QStringLiteral("uno\t\n\u00a0dos") << 2 << 9;
        // The emoji takes two UTF-16 units in a QString, so the expected 1 shows that code points
        // are counted, not size().
        QTest::newRow("emoji counts once") << QStringLiteral("😀") << 1 << 1;
        QTest::newRow("ideographic and thin spaces")
            << QStringLiteral("a\u3000b\u2009c\u202fd\u205fe") << 5 << 9;
        QTest::newRow("separators of lines and files")
            << QStringLiteral("a\u2028b\u2029c\u001cd\u0085e") << 5 << 9;
        // U+200B has no width but is no white space either, so the word goes on across it and all
        // three characters count.
        QTest::newRow("zero-width space is not white")
            << QStringLiteral("a\u200bb") << 1 << 3;
        QTest::newRow("only spaces") << QStringLiteral("  \n ") << 0 << 4;
        // Half a surrogate pair is no valid character, yet it has to count as one instead of being
        // dropped or joined to something else.
        QTest::newRow("lone surrogate counts") << QString(QChar(0xd800)) << 1 << 1;
    }

    void counts() {
        QFETCH(QString, text);
        QFETCH(int, words);
        QFETCH(int, chars);
        const TextCounts counts = count_text(text);
        QCOMPARE(static_cast<int>(counts.words), words);
        QCOMPARE(static_cast<int>(counts.chars), chars);
    }

    void right_to_left_letters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("Spanish, digits and punctuation")
            << QStringLiteral("¿Qué tal? 1.234,5 — ñandú «sí»") << false;
        QTest::newRow("emoji") << QStringLiteral("😀") << false;
        QTest::newRow("Hebrew (R)") << QStringLiteral("x שלום") << true;
        QTest::newRow("Arabic (AL)") << QStringLiteral("# مرحبا") << true;
        // Digits of class AN do not count as right-to-left; only the classes R and AL do in these
        // rows.
        QTest::newRow("Arabic-Indic digits alone (AN)") << QStringLiteral("\u0661\u0662") << false;
        QTest::newRow("right-to-left mark (R)") << QStringLiteral("a\u200fb") << true;
        // U+10C80 is stored as the pair D803 DC80, so neither unit tells its direction alone: the
        // pair has to be joined before the lookup.
        QTest::newRow("outside the BMP (Old Hungarian, R)")
            << QString::fromUcs4(U"a\U00010C80") << true;
        // D802 would open a pair in the range U+10800 to U+10BFF, which holds right-to-left
        // scripts; without its second half it must not count.
        QTest::newRow("lone surrogate") << QString(QChar(0xd802)) << false;
    }

    void right_to_left_letters() {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QCOMPARE(has_right_to_left(text), found);
    }

    void longest_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("longest");
        QTest::addColumn<bool>("editable");
        const int most = int(max_editor_line);
        QTest::newRow("empty") << QString() << 0 << true;
        QTest::newRow("only line feeds") << QStringLiteral("\n\n") << 0 << true;
        QTest::newRow("middle line") << QStringLiteral("a\nbbb\ncc") << 3 << true;
        QTest::newRow("last line without a feed") << QStringLiteral("a\nbbbb") << 4 << true;
        // The limit is inclusive: a line of exactly max_editor_line characters is accepted, and
        // the next row, one longer, is refused.
        QTest::newRow("the longest the editor takes")
            << QStringLiteral("x\n") + QString(most, QLatin1Char('a')) << most << true;
        QTest::newRow("one character more")
            << QString(most + 1, QLatin1Char('a')) + QStringLiteral("\nx") << most + 1 << false;
    }

    void longest_lines() {
        QFETCH(QString, text);
        QFETCH(int, longest);
        QFETCH(bool, editable);
        QCOMPARE(longest_line(text), qsizetype(longest));
        QCOMPARE(editor_refusal(text).isEmpty(), editable);
    }

    // Wrapping looks ahead for a place to break at every row it lays out: a
    // line whose stretch without one is long shows unwrapped instead.
    void unbreakable_stretches_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("longest");
        const int most = int(max_wrapped_run);
        const QString word = QStringLiteral("palabra ");
        QTest::newRow("empty") << QString() << 0;
        // The space after a word belongs to its stretch, so "una " gives 4 and not 3.
        QTest::newRow("words") << QStringLiteral("una dos") << 4;
        // 40000 characters in all, but the longest stretch is "palabra " with 8: the length of the
        // line alone does not stop it from wrapping.
        QTest::newRow("long prose") << word.repeated(5000) << int(word.size());
        QTest::newRow("brackets") << QString(most, QLatin1Char('[')) << most;
        QTest::newRow("one bracket fewer") << QString(most - 1, QLatin1Char('[')) << most - 1;
        // A line may break between two backslashes, as between ideographs.
        QTest::newRow("backslashes") << QStringLiteral("a ") + QString(most, QLatin1Char('\\'))
                                     << 2;
        // The space that follows the ampersands is counted with them, hence most + 1.
        QTest::newRow("ampersands") << QString(most, QLatin1Char('&')) + QStringLiteral(" b")
                                    << most + 1;
        QTest::newRow("stars") << QStringLiteral("**").repeated(most) << 2 * most;
        // Ideographs break between any two, without spaces.
        QTest::newRow("ideographs") << QString(2 * most, QChar(0x6f22)) << 1;
    }

    void unbreakable_stretches() {
        QFETCH(QString, line);
        QFETCH(int, longest);
        QCOMPARE(longest_unbreakable_run(line), qsizetype(longest));
        // Here the limit itself already switches wrapping off, unlike max_editor_line, which is
        // still accepted.
        QCOMPARE(shown_unwrapped(line), longest >= max_wrapped_run);
    }

    void insertion_refusals_data() {
        QTest::addColumn<int>("head");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<int>("tail");
        QTest::addColumn<bool>("taken");
        const int most = int(max_editor_line);
        const QString half(most / 2, QLatin1Char('a'));
        // With an even limit the joined line is (most/2 - 3) + most/2 + 3 = most, which just fits;
        // the next row adds one to the tail and goes over.
        QTest::newRow("one line, up to the limit with both ends")
            << most / 2 - 3 << half << 3 << true;
        QTest::newRow("one line, one over with both ends") << most / 2 - 3 << half << 4 << false;
        QTest::newRow("first line joins the text before")
            << most / 2 + 1 << half + "\nx" << 0 << false;
        QTest::newRow("last line joins the text after")
            << 0 << "x\n" + half << most / 2 + 1 << false;
        // The result has three lines of most, 0 and most characters, so twice the limit in total
        // is still accepted.
        QTest::newRow("breaks split the long ends")
            << most << QStringLiteral("\n\n") << most << true;
        QTest::newRow("a long middle line alone")
            << 0 << "x\n" + QString(most + 1, QLatin1Char('a')) + "\ny" << 0 << false;
    }

    // A paste or drop is taken when no line of the result is longer than the
    // editor takes: the first inserted line joins what stands before it on
    // its line, the last one what stands after.
    void insertion_refusals() {
        QFETCH(int, head);
        QFETCH(QString, inserted);
        QFETCH(int, tail);
        QFETCH(bool, taken);
        QCOMPARE(insertion_refusal(head, inserted, tail).isEmpty(), taken);
    }

    void size_refusals_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << qint64(0) << QString();
        QTest::newRow("the largest the editor opens") << max_editor_bytes << QString();
        // 50 * 1024 * 1024 bytes read as "50,0 MB": the message counts in units of 1024 and writes
        // a decimal comma.
        QTest::newRow("50 MB")
            << qint64(50) * 1024 * 1024
            << QStringLiteral("ocupa 50,0 MB y el editor solo abre archivos de hasta 16 MB.");
    }

    void size_refusals() {
        QFETCH(qint64, bytes);
        QFETCH(QString, refusal);
        QCOMPARE(editor_size_refusal(bytes), refusal);
        // Does not depend on the row; it pins the other side of the limit that the second row
        // accepts.
        QVERIFY(!editor_size_refusal(max_editor_bytes + 1).isEmpty());
    }
};

TAVRIN_TEST_MAIN(TestTextStats)
#include "test_text_stats.moc"
