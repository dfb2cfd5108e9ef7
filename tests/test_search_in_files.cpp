// The matching rules and the two workers of search and replace in files,
// without any window.
#include "services/fast_utf8.h"
#include "services/search_in_files.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

namespace {

// "line:col:length line text" for each match, in order.
QStringList describe(const QList<SearchMatch>& matches) {
    // The line and column in the expected strings of these tests count from 1, so a match at the
    // very start of a text reads "1:1:...".
    QStringList result;
    for (const SearchMatch& match : matches) {
        // The line text is filled in last. The numbers put in before it can hold no percent sign,
        // so a "%2" inside a document's line cannot be taken for a placeholder.
        result.append(QStringLiteral("%1:%2:%3 %4")
                          .arg(match.line())
                          .arg(match.col())
                          .arg(match.length())
                          .arg(match.line_text()));
    }
    return result;
}

// Runs the worker on a thread of its own, started as the dialog starts it,
// and waits for the thread to end.
template <typename Worker>
void run_on_thread(Worker& worker) {
    // Callers make their signal spies before this call and read them after it, once the worker's
    // thread has ended, so the two threads do not touch the recorded signals at the same time.
    QThread thread;
    // The move comes before the start: a slot runs on the thread its object lives on, so run would
    // otherwise not execute on the new thread. The worker must have no parent, because Qt refuses
    // to move an object that has one.
    worker.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &worker, &Worker::run);
    // Straight from the worker's thread: this thread only waits, it runs no
    // event loop that could deliver a queued quit.
    QObject::connect(&worker, &Worker::finished, &thread, &QThread::quit, Qt::DirectConnection);
    thread.start();
    // A bound only so that a broken job fails instead of hanging the run.
    QVERIFY(thread.wait(QDeadlineTimer(60000)));
}

} // namespace

// Qt Test feeds each row of a "_data" slot to the slot of the same name and runs init and cleanup
// around every row, so no row sees the workspace files or hooks of another. The matching tests
// call the free functions on plain strings; the worker tests write files under root_, run a
// worker, and check its signals and the bytes left on disk.
class TestSearchInFiles : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // The workspace handed to the workers, set anew by init. It is a folder inside temp_, not
    // temp_ itself, so a test can put a file beside it that lies outside the workspace yet is
    // still removed with temp_.
    QString root_;

    // Joined with a forward slash on every platform, as the full paths in the signals are; the
    // relative names in the signals use the native separator and are compared through
    // toNativeSeparators.
    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

private Q_SLOTS:
    void init() {
        // The paths the workers report are compared with path() as text, so a temporary folder
        // reached through a link has to be resolved first. The parent is resolved and "/ws" added
        // afterwards, because canonicalFilePath gives an empty string for something that does not
        // exist yet.
        root_ = QFileInfo(temp_.path()).canonicalFilePath() + QStringLiteral("/ws");
        // temp_ lives as long as the test object, so files of the row before would still be here
        // and would change the counts of progress and matches.
        QDir(root_).removeRecursively();
        QDir().mkpath(root_);
    }

    // The hooks are set through free functions and outlive the test that set them, while their
    // lambdas refer to its local worker, paths and contents. Qt Test calls this after a failed
    // check too, so no later worker runs a hook whose locals are gone.
    void cleanup() {
        set_file_hook_for_testing({});
        set_write_fault_for_testing({});
    }

    // The search's own decoder must give exactly what decode_text gives, and
    // refuse exactly what it refuses. Every string of one and two bytes,
    // three- and four-byte sequences around every lead byte's limits, and
    // random strings long enough to cross the eight-byte steps.
    void fast_decoder_agrees_with_decode_text() {
        // Turns the exception of decode_text into an empty optional, the form in which
        // try_decode_text refuses, so that the two results can be compared directly.
        const auto reference = [](const QByteArray& bytes) -> std::optional<QString> {
            try {
                return decode_text(bytes);
            } catch (const FileError&) {
                return std::nullopt;
            }
        };
        // Counts the inputs that decode_text refuses; the last check of this test needs it.
        int refused = 0;
        QStringList differences;
        const auto check = [&](const QByteArray& bytes) {
            const std::optional<QString> expected = reference(bytes);
            refused += expected ? 0 : 1;
            // Two optionals are equal when both are empty or both hold the same text, so one
            // comparison catches a wrong text, a refusal of good bytes and an acceptance of bad
            // ones. Five differences are kept at most, which keeps the failure message short.
            if (try_decode_text(bytes) != expected && differences.size() < 5) {
                // Written as hex because the bytes may not be valid text, and a control character
                // or a stray byte would not show in the message.
                differences.append(QString::fromLatin1(bytes.toHex(' ')));
            }
        };
        const auto bytes_of = [](std::initializer_list<int> values) {
            QByteArray bytes;
            for (const int value : values) {
                // A lead byte arrives here as a char, which is negative where char is signed: 0xe2
                // comes in as -30. The cast brings back the same byte, so values from 0 to 255 and
                // signed chars can be mixed in one list.
                bytes.append(char(value));
            }
            return bytes;
        };
        // This makes 256 strings of one byte and 65536 of two, which covers each lead byte cut off
        // after its first byte and each pair of bytes.
        for (int a = 0; a < 256; ++a) {
            check(bytes_of({a}));
            for (int b = 0; b < 256; ++b) {
                check(bytes_of({a, b}));
            }
        }
        // The length is given because the first byte is zero, and without it the array would end
        // there and be empty. 0x80 and 0xbf are the two ends of the range for continuation bytes,
        // and 0x7f and 0xc0 lie just outside it.
        const QByteArray tails("\x00\x0a\x0d\x41\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc2\xff", 14);
        // These leads stand where the rules for the bytes after them change: 0xe0, 0xed, 0xf0 and
        // 0xf4 allow a narrower range for the second byte, and 0xf5 begins no valid sequence. The
        // second byte therefore takes all 256 values, while the later ones take the values in
        // tails.
        for (const char lead : QByteArray("\xc2\xdf\xe0\xe1\xec\xed\xee\xef\xf0\xf1\xf3\xf4\xf5")) {
            for (int second = 0; second < 256; ++second) {
                for (const char third : tails) {
                    check(bytes_of({lead, second, third}));
                    for (const char fourth : tails) {
                        // Holds for the leads from 0xf0 up; 0xef gives 0xe0 and is left at three
                        // bytes. The mask also works on a negative char, since it drops the bits
                        // that the sign extension adds.
                        if ((lead & 0xF0) == 0xF0) {
                            check(bytes_of({lead, second, third, fourth}));
                        }
                    }
                }
            }
        }
        // Sized by the literal itself: a hand-counted length read past its end.
        static constexpr char alphabet_bytes[] =
            "\x0d\x0a\x0d"
            "abc \xc3\xb1\xe2\x80\xa9\xf0\x9f\x98\x80\xef\xbb\xbf\x80\xff\xed\xa0";
        // sizeof counts the closing zero byte of the literal, hence the minus one. The literal is
        // written in two pieces because a hex escape takes in all the hex digits that follow it:
        // "\x0d" directly before "abc" would be read as one longer escape.
        const QByteArray alphabet(alphabet_bytes, sizeof alphabet_bytes - 1);
        // A fixed seed gives the same strings in each run, so a difference that is found once can
        // be found again.
        QRandomGenerator random(20240611);
        for (int i = 0; i < 40000; ++i) {
            // The length runs from 0 to 47, so there are empty strings, strings shorter than one
            // eight-byte step, and strings of up to five steps with seven bytes left over. The
            // bytes start uninitialized because the loop below writes each one.
            QByteArray bytes(random.bounded(48), Qt::Uninitialized);
            for (char& byte : bytes) {
                // About one byte in four comes from the alphabet and the others are plain letters.
                // Multi-byte sequences are thus mostly broken up and land at any offset within an
                // eight-byte step.
                byte = random.bounded(4) == 0 ? alphabet[random.bounded(alphabet.size())]
                                              : char('a' + random.bounded(26));
            }
            check(bytes);
        }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral(" | "))));
        // Two decoders that accepted everything would also agree; this shows that the inputs
        // really reached the refusals.
        QVERIFY(refused > 1000);
    }

    void find_matches_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_words");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        const QStringList none;
        QTest::newRow("two on one line") << "foo" << false << false << "uno\ndos\na foo b foo\n"
                                         << QStringList{"3:3:3 a foo b foo", "3:9:3 a foo b foo"};
        // The search goes on behind a match, not one letter further: after the match at column 1
        // it continues at column 3, and the fifth letter is left without a partner.
        QTest::newRow("not overlapping")
            << "aa" << true << false << "aaaaa" << QStringList{"1:1:2 aaaaa", "1:3:2 aaaaa"};
        // The underscore counts as a word character and the hyphen does not. The first two words
        // with their spaces take 15 columns, so the foo of foo-bar stands at column 16.
        QTest::newRow("whole words: not inside foobar or foo_bar, in foo-bar")
            << "foo" << true << true << "foobar foo_bar foo-bar"
            << QStringList{"1:16:3 foobar foo_bar foo-bar"};
        QTest::newRow("whole words: a digit is a word character")
            << "foo" << true << true << "foo2 2foo foo" << QStringList{"1:11:3 foo2 2foo foo"};
        // The neighbours are an accented Latin letter, an Arabic digit and a Cyrillic letter. If
        // only ASCII counted as word characters, the x at columns 1, 5, 7 and 11 would be reported
        // too.
        QTest::newRow("whole words: letters and digits of any script")
            << "x" << true << true << "xñ ñx x٣ кx x" << QStringList{"1:13:1 xñ ñx x٣ кx x"};
        QTest::newRow("whole words: at both ends of a line")
            << "niño" << true << true << "niño\nniños\nun niño"
            << QStringList{"1:1:4 niño", "3:4:4 un niño"};
        // A whole-word edge is a place where a word character meets something else. After the
        // first c++ a plus sign meets a space, which is no such edge; after the second, at column
        // 5, a plus sign meets the digit 1.
        QTest::newRow("whole words: an edge that is no word character needs one beside it")
            << "c++" << true << true << "c++ c++11" << QStringList{"1:5:3 c++ c++11"};
        // The same rule at the front: the signs at columns 1 and 6 have nothing or a space before
        // them, and the one at column 10 has the letter b.
        QTest::newRow("whole words: a leading sign likewise")
            << "-x" << true << true << "-x a -x b-x" << QStringList{"1:10:2 -x a -x b-x"};
        // The last word has no accents and is not expected: ignoring case does not mean ignoring
        // accents.
        QTest::newRow("ignoring case, Unicode forms")
            << "Ñandú" << false << false << "ñandú ÑANDÚ Ñandú nandu"
            << QStringList{"1:1:5 ñandú ÑANDÚ Ñandú nandu", "1:7:5 ñandú ÑANDÚ Ñandú nandu",
                           "1:13:5 ñandú ÑANDÚ Ñandú nandu"};
        QTest::newRow("case sensitive") << "Ñandú" << true << false << "ñandú ÑANDÚ Ñandú"
                                        << QStringList{"1:13:5 ñandú ÑANDÚ Ñandú"};
        // The needle is plain text. Read as a regular expression, the dot would also match the x
        // in "axb" at column 1.
        QTest::newRow("a dot is a dot")
            << "a.b" << false << false << "axb a.b" << QStringList{"1:5:3 axb a.b"};
        QTest::newRow("brackets, backslash, dollar")
            << "(x)[\\d]$" << true << false << "x1 (x)[\\d]$" << QStringList{"1:4:8 x1 (x)[\\d]$"};
        // The second foo starts at column 6 and the needle's space stands at column 5. A trimmed
        // needle would give columns 1 and 6 instead.
        QTest::newRow("needle not trimmed")
            << " foo" << true << false << "foo  foo" << QStringList{"1:5:4 foo  foo"};
        // Columns and lengths count UTF-16 units, as the editor's positions do.
        QTest::newRow("after an emoji") << "foo" << true << false << "😀 foo 😀foo"
                                        << QStringList{"1:4:3 😀 foo 😀foo", "1:10:3 😀 foo 😀foo"};
        // The emoji is a surrogate pair, two units long, so the match has length 2 and the one
        // after the b starts at column 5, not 4.
        QTest::newRow("an emoji as the needle")
            << "😀" << true << false << "a😀b😀" << QStringList{"1:2:2 a😀b😀", "1:5:2 a😀b😀"};
        // Lines end where the editor's blocks end: U+2028 stays in its line,
        // U+2029 ends it.
        QTest::newRow("line separators")
            << "foo" << true << false << QStringLiteral("a\u2028foo\nfoo\u2029x foo\u000bfoo")
            << QStringList{QStringLiteral("1:3:3 a\u2028foo"), QStringLiteral("2:1:3 foo"),
                           QStringLiteral("3:3:3 x foo\u000bfoo"),
                           QStringLiteral("3:7:3 x foo\u000bfoo")};
        QTest::newRow("frame marks end lines too")
            << "foo" << true << false << QStringLiteral("0123456789\ufdd0foo 0123456789\ufdd1foo")
            << QStringList{QStringLiteral("2:1:3 foo 0123456789"), QStringLiteral("3:1:3 foo")};
        QTest::newRow("byte-order mark counts as a character")
            << "foo" << true << false << QStringLiteral("\ufefffoo")
            << QStringList{QStringLiteral("1:2:3 \ufefffoo")};
        // Matches lie within one line, and the text of a line holds no line break, so this needle
        // has nowhere to match.
        QTest::newRow("a needle with a line break finds nothing")
            << "a\nb" << true << false << "a\nb" << none;
        // An empty pattern would otherwise match at each position of the text, with length 0.
        QTest::newRow("empty needle finds nothing") << "" << true << false << "abc" << none;
    }

    void find_matches() {
        QFETCH(QString, needle);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_words);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The namespace has to be written out: inside the class the plain name means this test
        // slot, which hides the function under test.
        const QList<SearchMatch> matches = tavrin::find_matches(
            QStringLiteral("/w/a.md"), text, make_pattern(needle, case_sensitive, whole_words));
        QCOMPARE(describe(matches), expected);
        // describe leaves the path out, so it is compared here.
        for (const SearchMatch& match : matches) {
            QCOMPARE(match.file_path(), QStringLiteral("/w/a.md"));
        }
    }

    void replace_matches_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_words");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");

        // The replacement is no pattern either: $1 and \0 must come out as typed, not as
        // references to captured text.
        QTest::newRow("backslashes and dollars are written as typed")
            << "ruta" << true << false << "C:\\docs\\$1\\0"
            << "ruta y ruta"
            << "C:\\docs\\$1\\0 y C:\\docs\\$1\\0" << 2;
        QTest::newRow("empty replacement deletes") << "x" << true << false << ""
                                                   << "axbxc"
                                                   << "abc" << 2;
        QTest::newRow("ignoring case") << "ñandú" << false << false << "ave"
                                       << "Ñandú y ÑANDÚ"
                                       << "ave y ave" << 2;
        QTest::newRow("whole words") << "foo" << true << true << "bar"
                                     << "foo foobar foo-bar"
                                     << "bar foobar bar-bar" << 2;
        // The matches are replaced in the whole text at once, and both kinds of separator between
        // them, the line feed and U+2028, must survive.
        QTest::newRow("across lines, the whole text") << "a" << true << false << "b"
                                                      << "a\na\u2028a"
                                                      << "b\nb\u2028b" << 3;
        // The text just put in is not searched again; if it were, the count would not stay at 2.
        QTest::newRow("a replacement holding the needle is not replaced again")
            << "a" << true << false << "aa"
            << "a a"
            << "aa aa" << 2;
        // The pairs at columns 1 and 3 each become one b and the fifth letter stays, the same
        // matches that the search finds in this text.
        QTest::newRow("not overlapping") << "aa" << true << false << "b"
                                         << "aaaaa"
                                         << "bba" << 2;
        QTest::newRow("nothing to replace") << "zz" << true << false << "y"
                                            << "abc"
                                            << "abc" << 0;
    }

    void replace_matches() {
        QFETCH(QString, needle);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_words);
        QFETCH(QString, replacement);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, count);
        // Qualified for the same reason as find_matches above: the slot hides the function.
        const Replaced replaced = tavrin::replace_matches(
            text, make_pattern(needle, case_sensitive, whole_words), replacement);
        QCOMPARE(replaced.text, expected);
        QCOMPARE(replaced.count, count);
    }

    void search_reports_once_per_file() {
        write_bytes(path("b.md"), "a foo b foo\n");
        write_bytes(path("A.md"), "sin nada\n");
        write_bytes(path("docs/notas.md"), "uno\r\ndos\r\nFOO\r\n");
        write_bytes(path("docs/raro.markdown"), "foo\xff"); // not UTF-8
        write_bytes(path("docs/otro.txt"), "foo");          // not Markdown
        write_bytes(path("zeta.md/dentro.md"), "foo");      // under a folder named .md
        // Neither case-sensitive nor whole words, which is why the FOO in docs/notas.md counts as
        // a match.
        SearchWorker worker(root_, QStringLiteral("foo"), false, false);
        QSignalSpy progress(&worker, &SearchWorker::progress);
        QSignalSpy files(&worker, &SearchWorker::file_matches);
        QSignalSpy finished(&worker, &SearchWorker::finished);
        run_on_thread(worker);

        // Sorted by lower-cased path; every file counts in the progress, the
        // unreadable one included, and is reported before it is read.
        QList<QList<QVariant>> expected_progress;
        // The five are A.md, b.md, docs/notas.md, docs/raro.markdown and zeta.md/dentro.md. The
        // .txt file is not in the total, nor is the folder whose name ends in .md.
        for (int i = 1; i <= 5; ++i) {
            expected_progress.append({i, 5});
        }
        QCOMPARE(QList<QList<QVariant>>(progress), expected_progress);
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0][0].toString(), path("b.md"));
        QCOMPARE(files[0][1].toString(), QStringLiteral("b.md"));
        QCOMPARE(describe(files[0][2].value<QList<SearchMatch>>()),
                 (QStringList{"1:3:3 a foo b foo", "1:9:3 a foo b foo"}));
        QCOMPARE(files[1][1].toString(), QDir::toNativeSeparators(QStringLiteral("docs/notas.md")));
        QCOMPARE(describe(files[1][2].value<QList<SearchMatch>>()), QStringList{"3:1:3 FOO"});
        QCOMPARE(files[1][2].value<QList<SearchMatch>>()[0].file_path(), path("docs/notas.md"));
        QCOMPARE(files[2][1].toString(),
                 QDir::toNativeSeparators(QStringLiteral("zeta.md/dentro.md")));
        QCOMPARE(finished.size(), 1);
        // The total counts matches, not files: two in b.md, one in docs/notas.md and one in
        // zeta.md/dentro.md.
        QCOMPARE(finished[0][0].toInt(), 4);
    }

    // The worker skips the decoding of files that cannot match; what it
    // reports must still be what matching the decoded text gives.
    void search_worker_agrees_with_find_matches_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_words");
        QTest::newRow("accented, exact case") << "Ñandú" << true << false;
        QTest::newRow("accented, any case") << "ñandú" << false << false;
        QTest::newRow("emoji") << "😀" << true << false;
        QTest::newRow("whole words, exact case") << "ave" << true << true;
        QTest::newRow("with a space") << "ave ñ" << false << false;
    }

    void search_worker_agrees_with_find_matches() {
        QFETCH(QString, needle);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_words);
        // The texts mix what a shortcut on raw bytes could get wrong: a byte-order mark, CR LF and
        // lone CR line ends, U+2028 inside a line, accented letters in both cases, and a file with
        // no match at all.
        const QList<QByteArray> contents{
            "\xef\xbb\xbf"
            "Ñandú ave\r\nave ÑANDÚ 😀\r\n",
            "ñandú\rAve Ñandú ave\xe2\x80\xa8ñandú",
            "avestruz 😀 Ave ñ",
            "sin nada",
        };
        for (int i = 0; i < contents.size(); ++i) {
            write_bytes(path(QStringLiteral("n%1.md").arg(i)), contents[i]);
        }
        SearchWorker worker(root_, needle, case_sensitive, whole_words);
        QSignalSpy files(&worker, &SearchWorker::file_matches);
        // Called directly, so the signals arrive on this thread and the spy is complete when run
        // returns.
        worker.run();
        QStringList reported;
        for (const QList<QVariant>& file : files) {
            reported += describe(file[2].value<QList<SearchMatch>>());
        }
        QStringList expected;
        // The names n0.md to n3.md sort in the order of the list, so the comparison below covers
        // the order of the files as well. For the emoji row both sides give 2:11:2 from n0.md and
        // 1:10:2 from n2.md, and nothing from the other two.
        for (int i = 0; i < contents.size(); ++i) {
            expected += describe(tavrin::find_matches(
                path(QStringLiteral("n%1.md").arg(i)), decode_text(contents[i]),
                make_pattern(needle, case_sensitive, whole_words)));
        }
        // Without this, a needle that occurs nowhere would let the comparison pass on two empty
        // lists.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(reported, expected);
    }

    // finished must come even when there is no file to read: run_on_thread ends its thread on that
    // signal, and a job that returned without it would leave the thread waiting.
    void empty_workspace_finishes_with_nothing() {
        SearchWorker search(root_, QStringLiteral("foo"), true, false);
        QSignalSpy progress(&search, &SearchWorker::progress);
        QSignalSpy found(&search, &SearchWorker::finished);
        search.run();
        QCOMPARE(progress.size(), 0);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toInt(), 0);

        ReplaceWorker replace(root_, QStringLiteral("foo"), QStringLiteral("bar"), true, false);
        QSignalSpy replaced(&replace, &ReplaceWorker::finished);
        replace.run();
        QCOMPARE(replaced.size(), 1);
        // The first number counts the replacements and the second the files that were changed.
        QCOMPARE(replaced[0], (QList<QVariant>{0, 0}));
    }

    // The flag is seen before the next file: the file in hand is finished and
    // reported, no other is begun, and finished carries the counts so far.
    void cancel_stops_after_the_file_in_hand_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("search") << false;
        QTest::newRow("replace") << true;
    }

    void cancel_stops_after_the_file_in_hand() {
        QFETCH(bool, replace);
        for (int i = 1; i <= 5; ++i) {
            write_bytes(path(QStringLiteral("f%1.md").arg(i)), "foo foo");
        }
        // Takes either worker, since only cancel is called on it. The hook keeps a reference to a
        // worker that ends with its branch below; no other worker runs before cleanup takes the
        // hook away.
        const auto cancel_at_second_file = [](auto& worker) {
            set_file_hook_for_testing([&worker](const QString& file) {
                // The hook runs inside the job on the file in hand, so the cancel arrives in the
                // middle of f2.md. That file is still completed, as the checks below show.
                if (file.endsWith(QLatin1String("f2.md"))) {
                    worker.cancel();
                }
            });
        };
        if (replace) {
            ReplaceWorker worker(root_, QStringLiteral("foo"), QStringLiteral("x"), true, false);
            cancel_at_second_file(worker);
            QSignalSpy progress(&worker, &ReplaceWorker::progress);
            QSignalSpy finished(&worker, &ReplaceWorker::finished);
            worker.run();
            QCOMPARE(progress.size(), 2);
            // Two files with two replacements each, f1.md and f2.md; the other three were not
            // begun.
            QCOMPARE(finished[0], (QList<QVariant>{4, 2}));
            QCOMPARE(read_bytes(path("f2.md")), QByteArray("x x"));
            QCOMPARE(read_bytes(path("f3.md")), QByteArray("foo foo"));
        } else {
            SearchWorker worker(root_, QStringLiteral("foo"), true, false);
            cancel_at_second_file(worker);
            QSignalSpy progress(&worker, &SearchWorker::progress);
            QSignalSpy files(&worker, &SearchWorker::file_matches);
            QSignalSpy finished(&worker, &SearchWorker::finished);
            worker.run();
            QCOMPARE(progress.size(), 2);
            QCOMPARE(files.size(), 2);
            // Two matches in each of the two files that were searched.
            QCOMPARE(finished[0][0].toInt(), 4);
        }
    }

    void replace_rewrites_files() {
        write_bytes(path("a.md"), "\xef\xbb\xbf"
                                  "foo uno\r\nFoo dos\rfoo");
        write_bytes(path("sub/b.md"), "nada aquí\n");
        write_bytes(path("sub/c.markdown"), "foobar foo\n");
        // Whole words without regard to case: "Foo" is replaced, the foo in "foobar" is not. The
        // replacement again holds a backslash and a dollar sign, this time on its way into a file.
        ReplaceWorker worker(root_, QStringLiteral("foo"), QStringLiteral("C:\\a\\$0"), false,
                             true);
        QSignalSpy progress(&worker, &ReplaceWorker::progress);
        QSignalSpy finished(&worker, &ReplaceWorker::finished);
        run_on_thread(worker);
        QCOMPARE(progress.size(), 3);
        // Three replacements in a.md and one in sub/c.markdown; sub/b.md has no match and counts
        // as not changed.
        QCOMPARE(finished[0], (QList<QVariant>{4, 2}));
        // The byte-order mark stays; line breaks are written the platform's way.
#ifdef Q_OS_WIN
        const QByteArray eol = "\r\n";
#else
        const QByteArray eol = "\n";
#endif
        // a.md came in with one CR LF and one lone CR, and both are written as the same line
        // break.
        QCOMPARE(read_bytes(path("a.md")), QByteArray("\xef\xbb\xbf"
                                                      "C:\\a\\$0 uno" +
                                                      eol + "C:\\a\\$0 dos" + eol + "C:\\a\\$0"));
        // A file without a match is not written at all, so its line feed stays as it is even where
        // the platform writes CR LF.
        QCOMPARE(read_bytes(path("sub/b.md")), QByteArray("nada aquí\n"));
        QCOMPARE(read_bytes(path("sub/c.markdown")), QByteArray("foobar C:\\a\\$0" + eol));
    }

    // Files the replace must not touch stay byte for byte as they were, and
    // count neither as changed nor in the replacements.
    void replace_leaves_files_intact_data() {
        // "how" picks the disturbance the test sets up, with an empty string for none. "reported"
        // is the reason expected in file_not_written; when it is empty, no such signal may come.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reported");
        const QString changed = QStringLiteral("otro programa lo cambió durante el reemplazo");
        // A file that cannot be decoded is passed over without a report, as the empty last column
        // says, even though it holds the needle twice.
        QTest::newRow("not UTF-8") << QByteArray("foo caf\xe9 foo") << ""
                                   << "";
        QTest::newRow("cut-off UTF-8 sequence") << QByteArray("foo \xc3") << ""
                                                << "";
        QTest::newRow("write fails half-way") << QByteArray("foo uno foo") << "fault"
                                              << "No queda espacio en el dispositivo";
        QTest::newRow("changed by another program after the read")
            << QByteArray("foo") << "change" << changed;
        QTest::newRow("changed by another program while the new text is written")
            << QByteArray("foo") << "change while writing" << changed;
    }

    void replace_leaves_files_intact() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, how);
        QFETCH(QString, reported);
        // A healthy file beside the troubled one: it must still be rewritten, and it alone
        // accounts for the one replacement in one file that finished reports.
        write_bytes(path("bien.md"), "foo");
        const QString target = path("malo.md");
        write_bytes(target, contents);
        QByteArray expected = contents;
        if (how == QLatin1String("fault")) {
            // Returning true makes the write of this file fail; bien.md gets false and is written
            // normally.
            set_write_fault_for_testing([&](const QString& file) { return file == target; });
        }
        ReplaceWorker worker(root_, QStringLiteral("foo"), QStringLiteral("bar"), true, false);
        if (how == QLatin1String("change")) {
            expected = "foo, escrito por otro programa";
            // This hook runs after the file was read and before it is written, so the worker holds
            // a text that no longer matches the disk.
            worker.set_before_write_for_testing([&](const QString& file) {
                if (file == target) {
                    write_bytes(target, expected);
                }
            });
        }
        if (how == QLatin1String("change while writing")) {
            // Another program appends while the new text goes to its
            // temporary file, after every earlier check.
            expected = contents + ", y otro programa añade";
            // The fault hook serves here only as a moment during the write. It returns false, so
            // the write itself does not fail, and what the worker has to notice is the changed
            // file.
            set_write_fault_for_testing([&](const QString& file) {
                if (file == target) {
                    write_bytes(target, expected);
                }
                return false;
            });
        }
        QSignalSpy finished(&worker, &ReplaceWorker::finished);
        QSignalSpy not_written(&worker, &ReplaceWorker::file_not_written);
        worker.run();
        QCOMPARE(finished[0], (QList<QVariant>{1, 1}));
        // What is on disk must be the other program's text where there is one, and the first
        // contents otherwise.
        QCOMPARE(read_bytes(target), expected);
        if (reported.isEmpty()) {
            QCOMPARE(not_written.size(), 0);
        } else {
            QCOMPARE(not_written.size(), 1);
            QCOMPARE(not_written[0], (QList<QVariant>{QStringLiteral("malo.md"), reported}));
        }
        QCOMPARE(read_bytes(path("bien.md")), QByteArray("bar"));
        // Hidden files are listed too, which shows that a write given up half-way leaves no
        // temporary file behind.
        QCOMPARE(QDir(root_).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"bien.md", "malo.md"}));
    }

    // A file too large to read whole is skipped by both jobs, without being
    // read, and the job ends normally on its thread.
    void huge_files_are_skipped_data() {
        QTest::addColumn<qint64>("size");
        // The smallest size that is refused, which pins the limit from above.
        QTest::newRow("just over the limit") << max_searched_file_size + 1;
        QTest::newRow("64 GB, sparse") << qint64(64) * 1024 * 1024 * 1024;
    }

    void huge_files_are_skipped() {
        QFETCH(qint64, size);
        write_bytes(path("a.md"), "foo");
        // The needle stands at the very start, so a worker that read even the first bytes of this
        // file would find a match and the counts below would be off.
        write_bytes(path("enorme.md"), "foo ");
        {
            QFile huge(path("enorme.md"));
            // Growing the file adds zero bytes behind the needle. The inner block ends the QFile
            // before a worker looks at the file.
            QVERIFY(huge.resize(size));
        }
        SearchWorker search(root_, QStringLiteral("foo"), true, false);
        QSignalSpy matches(&search, &SearchWorker::file_matches);
        QSignalSpy found(&search, &SearchWorker::finished);
        run_on_thread(search);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toInt(), 1);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches[0][1].toString(), QStringLiteral("a.md"));

        ReplaceWorker replace(root_, QStringLiteral("foo"), QStringLiteral("bar"), true, false);
        QSignalSpy replaced(&replace, &ReplaceWorker::finished);
        run_on_thread(replace);
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced[0], (QList<QVariant>{1, 1}));
        // An unchanged size shows that the replace did not write the file back, either cut short
        // or with the longer or shorter text of a replacement.
        QCOMPARE(QFileInfo(path("enorme.md")).size(), size);
        QCOMPARE(read_bytes(path("a.md")), QByteArray("bar"));
        QFile::remove(path("enorme.md"));
    }

    // Documents with unsaved edits: the search reads the editor's text, the
    // replace leaves the file and reports the document in its turn.
    void open_documents_are_read_from_their_editors() {
        write_bytes(path("a.md"), "foo en disco");
        write_bytes(path("b.md"), "nada en disco");
        write_bytes(path("c.md"), "foo");
        // Open documents are handed to the workers under their canonical path.
        const QString b = QFileInfo(path("b.md")).canonicalFilePath();
        // The editor's text holds the needle and the file on disk does not, so a match in b.md can
        // only come from the editor.
        SearchWorker search(root_, QStringLiteral("foo"), true, false,
                            {{b, QStringLiteral("uno\nfoo en el editor")}});
        QSignalSpy matches(&search, &SearchWorker::file_matches);
        search.run();
        QCOMPARE(matches.size(), 3);
        QCOMPARE(describe(matches[1][2].value<QList<SearchMatch>>()),
                 QStringList{QStringLiteral("2:1:3 foo en el editor")});

        // The replace takes just the paths: it needs to know which files to leave alone, not what
        // their editors hold.
        ReplaceWorker replace(root_, QStringLiteral("foo"), QStringLiteral("bar"), true, false,
                              {b});
        // Both signals write to one list. run is called on this thread, so the slots are called as
        // the signals are sent, and the list shows how the two kinds follow each other.
        QStringList order;
        connect(&replace, &ReplaceWorker::progress, this,
                [&order](int done, int) { order.append(QString::number(done)); });
        connect(&replace, &ReplaceWorker::open_document_reached, this,
                [&order](const QString& p) { order.append(QFileInfo(p).fileName()); });
        QSignalSpy finished(&replace, &ReplaceWorker::finished);
        replace.run();
        // The document is counted in the progress first and then reported, before the next file is
        // begun.
        QCOMPARE(order, (QStringList{"1", "2", "b.md", "3"}));
        // One replacement each in a.md and c.md; the open document counts in neither number.
        QCOMPARE(finished[0], (QList<QVariant>{2, 2}));
        QCOMPARE(read_bytes(path("b.md")), QByteArray("nada en disco"));
        QCOMPARE(read_bytes(path("c.md")), QByteArray("bar"));
    }

    // A file listed twice, once through a link, is rewritten once: otherwise
    // a replacement that holds the needle would be replaced again.
    void replace_rewrites_a_linked_file_once() {
        write_bytes(path("a.md"), "foo");
        QVERIFY(QFile::link(path("a.md"), path("b.md")));
        ReplaceWorker worker(root_, QStringLiteral("foo"), QStringLiteral("foofoo"), true, false);
        QSignalSpy progress(&worker, &ReplaceWorker::progress);
        QSignalSpy finished(&worker, &ReplaceWorker::finished);
        worker.run();
        // The link still counts as a file in the progress, though nothing is written for it.
        QCOMPARE(progress.size(), 2);
        QCOMPARE(finished[0], (QList<QVariant>{1, 1}));
        // A second pass over the same file would have turned "foofoo" into "foofoofoofoo".
        QCOMPARE(read_bytes(path("a.md")), QByteArray("foofoo"));
        // The link must not have been turned into a regular file with a copy of the text.
        QVERIFY(QFileInfo(path("b.md")).isSymLink());
    }

    // Replace rewrites only the workspace's own regular files: a link is not
    // written through, wherever it leads, nor is a file that became a link
    // after it was read. Each is listed as not written.
    void replace_writes_through_no_link_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a link to a file outside the workspace") << "link out";
        QTest::newRow("a link to a file of the workspace") << "link in";
        QTest::newRow("a file that became a link before the write") << "became link";
    }

    void replace_writes_through_no_link() {
        QFETCH(QString, how);
        // Beside the workspace, not in it. init clears only root_, so this file is written again
        // below for each row.
        const QString outside = QFileInfo(temp_.path()).canonicalFilePath() +
                                QStringLiteral("/fuera/ajeno.md");
        QDir().mkpath(QFileInfo(outside).absolutePath());
        write_bytes(outside, "foo de otro sitio");
        write_bytes(path("a.md"), "foo");
        const QString link = path("enlace.md");
        ReplaceWorker worker(root_, QStringLiteral("foo"), QStringLiteral("bar"), true, false);
        if (how == QLatin1String("became link")) {
            write_bytes(link, "foo");
            // When the worker reads enlace.md it is still a regular file with a match, so a check
            // made only before reading would let it pass. The hook is also called for a.md, hence
            // the comparison.
            worker.set_before_write_for_testing([&](const QString& file) {
                if (file == link) {
                    QFile::remove(link);
                    QFile::link(outside, link);
                }
            });
        } else {
            // The first argument is the file the link leads to and the second is the link that is
            // made.
            QVERIFY(QFile::link(how == QLatin1String("link out") ? outside : path("a.md"), link));
        }
        QSignalSpy finished(&worker, &ReplaceWorker::finished);
        QSignalSpy not_written(&worker, &ReplaceWorker::file_not_written);
        worker.run();

        // Only a.md is rewritten, in each of the three rows; in the "link in" row the same file is
        // not counted a second time through its link.
        QCOMPARE(finished[0], (QList<QVariant>{1, 1}));
        QCOMPARE(read_bytes(path("a.md")), QByteArray("bar"));
        QCOMPARE(read_bytes(outside), QByteArray("foo de otro sitio"));
        // A write that put a new file in the link's place would leave the outside file unharmed
        // but turn the link into a regular file; this rules that out.
        QVERIFY(QFileInfo(link).isSymLink());
        // A link to a file of the workspace is passed over in silence: the
        // file itself was rewritten in its own turn.
        if (how == QLatin1String("link in")) {
            QCOMPARE(not_written.size(), 0);
        } else {
            QCOMPARE(not_written.size(), 1);
            QCOMPARE(not_written[0],
                     (QList<QVariant>{QStringLiteral("enlace.md"),
                                      QStringLiteral("es un enlace simbólico: no se escribe a "
                                                     "través de él")}));
        }
        // With these filters hidden files and links whose target is gone would be listed as well,
        // so nothing extra was left in the workspace.
        QCOMPARE(QDir(root_).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{"a.md", "enlace.md"}));
    }
};

TAVRIN_TEST_MAIN(TestSearchInFiles)
#include "test_search_in_files.moc"
