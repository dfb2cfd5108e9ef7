// Text files: strict UTF-8 decoding and the atomic writer.
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

// Covers reading and writing documents as text: which bytes are accepted, how line ends are
// unified, and what remains on disk when a write succeeds, fails or meets another one. The
// decoding tests are a table of byte strings. The writing tests work in temporary folders and
// check the file's bytes and the folder's listing, since a stray temporary file counts as a
// failure. Errors are expected as FileError. The simulated write fault is set globally, so the
// test that uses it has to clear it again.
class TestTextFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray("a\nb") << QStringLiteral("a\nb") << true;
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n") << true;
        // The lone CR becomes one line end, the next CR another, and the CR LF pair a single third
        // one: four bytes, three line ends.
        QTest::newRow("lone cr") << QByteArray("a\rb\r\r\n") << QStringLiteral("a\nb\n\n") << true;
        // The mark is not stripped: it stays as the character U+FEFF.
        QTest::newRow("bom kept") << QByteArray("\xef\xbb\xbfhola") << QStringLiteral("\ufeffhola")
                                  << true;
        QTest::newRow("ñ and emoji") << QByteArray("\xc3\xb1 \xf0\x9f\x98\x80")
                                     << QStringLiteral("ñ 😀") << true;
        // In UTF-8 the byte E9 opens a sequence of three bytes, and here nothing follows it.
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << QString() << false;
        // Written outside as UTF-16 without its mark: every other byte a NUL.
        QTest::newRow("utf-16 without a mark")
            << QByteArray("h\0o\0l\0a\0", 8) << QString() << false;
        // E2 calls for two more bytes and only one is there.
        QTest::newRow("truncated sequence") << QByteArray("ok \xe2\x82") << QString() << false;
        // These two bytes would spell "/", which fits in one byte. A strict decoder must refuse
        // the longer form.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString() << false;
        // The bytes spell U+D800, half of a surrogate pair, which is not a character in UTF-8.
        QTest::newRow("surrogate encoded") << QByteArray("\xed\xa0\x80") << QString() << false;
    }

    void decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(decode_text(bytes), text);
        } else {
            // The text column is not used for invalid rows. The UTF-16 row is valid UTF-8 byte by
            // byte, so it can be refused only for its NUL bytes.
            QVERIFY_THROWS_EXCEPTION(FileError, decode_text(bytes));
        }
    }

    void writing_is_atomic_and_keeps_permissions() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        write_bytes(path, "old contents");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
        write_text_file(path, QStringLiteral("línea 1\nlínea 2\n"));
        QCOMPARE(read_bytes(path), QByteArray("l\xc3\xadnea 1\nl\xc3\xadnea 2\n"));
        // The mask keeps the owner, group and other bits. It drops the "user" bits, which describe
        // the rights of whoever runs the test and would vary.
        const auto mode_bits = QFileDevice::Permissions(0x7077);
        QCOMPARE(QFileInfo(path).permissions() & mode_bits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

        // A write that breaks half-way leaves the old file exactly as it was.
        set_write_fault_for_testing([](const QString&) { return true; });
        QVERIFY_THROWS_EXCEPTION(FileError, write_text_file(path, QStringLiteral("nuevo")));
        // The hook stays in force until replaced, so left in place it would break the writes of
        // later tests.
        set_write_fault_for_testing({});
        QCOMPARE(read_bytes(path), QByteArray("l\xc3\xadnea 1\nl\xc3\xadnea 2\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.md")});

        // Under a regular file no write can succeed, even for root.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 write_text_file(path + QStringLiteral("/x.md"), QString()));
        // A missing file is an error, not an empty text.
        QVERIFY_THROWS_EXCEPTION(FileError, read_text_file(dir.filePath(QStringLiteral("no.md"))));
    }

    // A write killed before its rename leaves the file's temporary name
    // behind, whole or torn; the next write of that file takes it away. A
    // link planted under that name is removed, never written through.
    void next_write_clears_a_leftover_data() {
        // One column carries both kinds of row: "text:" followed by the leftover's contents, or
        // the single word "link".
        QTest::addColumn<QString>("leftover");
        QTest::newRow("whole new text") << QStringLiteral("text:nuevo");
        QTest::newRow("torn text") << QStringLiteral("text:nu");
        QTest::newRow("link to another file") << QStringLiteral("link");
    }

    void next_write_clears_a_leftover() {
        QFETCH(QString, leftover);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        const QString other = outside.filePath(QStringLiteral("ajeno.md"));
        write_bytes(path, "viejo");
        write_bytes(other, "ajeno");
        const QString temporary = temporary_path_for(path);
        // The name depends only on the document's own name. That is why a later write can find
        // what an earlier one left.
        QCOMPARE(QFileInfo(temporary).fileName(), QStringLiteral(".doc.md.part"));
        if (leftover == QLatin1String("link")) {
            QVERIFY(QFile::link(other, temporary));
        } else {
            // Skips the five characters of "text:", so "text:nu" leaves a file holding "nu".
            write_bytes(temporary, leftover.mid(5).toUtf8());
        }
        write_text_file(path, QStringLiteral("nuevo texto"));
        QCOMPARE(read_bytes(path), QByteArray("nuevo texto"));
        // Had the writer opened the planted link, the new text would have landed in this file
        // outside the folder.
        QCOMPARE(read_bytes(other), QByteArray("ajeno"));
        // The temporary name starts with a dot, so the listing needs the Hidden flag to notice one
        // left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("doc.md")});
    }

    // A save on the window's thread and replace in files on its own thread
    // may write one file at the same moment; they share its temporary name,
    // so they take turns, and each write lands whole.
    void two_threads_writing_one_file_take_turns() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        // Both phrases have 8 characters, which gives texts of 160000 and 240000 characters. With
        // different words and lengths, a mixture or a leftover tail cannot equal either of them.
        const QString first = QStringLiteral("primero ").repeated(20000);
        const QString second = QStringLiteral("segundo ").repeated(30000);
        std::atomic_int failures{0};
        const auto writer = [&](const QString& text) {
            for (int i = 0; i < 40; ++i) {
                // An exception that leaves a thread's function ends the whole program, so failures
                // are counted instead. Both threads add to the counter, hence the atomic.
                try {
                    write_text_file(path, text);
                } catch (const FileError&) {
                    ++failures;
                }
            }
        };
        std::thread other([&] { writer(second); });
        writer(first);
        // The other thread uses path, second and failures by reference, so it must finish before
        // they are read or go out of scope.
        other.join();
        QCOMPARE(failures.load(), 0);
        const QString text = read_text_file(path);
        // Which thread writes last is not fixed, so either text is right as long as it is whole.
        QVERIFY(text == first || text == second);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("doc.md")});
    }

    void writing_through_a_link_keeps_the_link() {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.md"));
        const QString link = dir.filePath(QStringLiteral("enlace.md"));
        write_bytes(real, "viejo");
        QVERIFY(QFile::link(real, link));
        // A rename onto the link's own path would replace the link with a regular file. The writer
        // has to work on the file it points to.
        write_text_file(link, QStringLiteral("nuevo"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_bytes(real), QByteArray("nuevo"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name),
                 (QStringList{QStringLiteral("enlace.md"), QStringLiteral("real.md")}));
    }
};

TAVRIN_TEST_MAIN(TestTextFile)
#include "test_text_file.moc"
