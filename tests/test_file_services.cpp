/*
 * Checks the services behind files and text against real temporary folders and tables of strings:
 * decoding, atomic writes, change stamps, autosave copies, listings, removal, links, counts,
 * headings, names and limits. Most tests come in pairs, where a function ending in _data fills a
 * table and its partner runs once for each row, fetching the columns by name. The file tests put
 * bytes on disk with plain helpers, call one service and then read the bytes or the folder back,
 * so a service is not checked by itself alone. Refusals show up either as a thrown FileError or as
 * a non-empty text, depending on the service.
 */
#include "services/autosave.h"
#include "services/file_paths.h"
#include "services/file_stamp.h"
#include "services/link_routing.h"
#include "services/name_order.h"
#include "services/outline.h"
#include "services/search_in_files.h"
#include "services/text_file.h"
#include "services/text_stats.h"
#include "ui/file_model.h"

#include "services/workspace_files.h"
#include "test_files.h"
#include "test_main.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <thread>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

// Has no fields and no init: a test that needs files makes its own QTemporaryDir, so tests can run
// alone or in another order. The write fault hook is the state that outlives a call, and the test
// that sets it clears it again.
class TestFileServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows with valid set to false carry an empty text that is not compared. The types streamed
    // into a row must match the column types.
    void decoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray("a\nb") << QStringLiteral("a\nb") << true;
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n") << true;
        // Three breaks follow the "b" or "a" here: a lone CR after "a", another after "b", and
        // then one CRLF pair, which counts once. The result is "a\nb\n\n".
        QTest::newRow("lone cr") << QByteArray("a\rb\r\r\n") << QStringLiteral("a\nb\n\n") << true;
        // The mark stays in the text as U+FEFF, so a file that had one can be written back with
        // it.
        QTest::newRow("bom kept") << QByteArray("\xef\xbb\xbfhola") << QStringLiteral("\ufeffhola")
                                  << true;
        QTest::newRow("ñ and emoji") << QByteArray("\xc3\xb1 \xf0\x9f\x98\x80")
                                     << QStringLiteral("ñ 😀") << true;
        // E9 announces a sequence of three bytes, but the text ends there.
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << QString() << false;
        // Written outside as UTF-16 without its mark: every other byte a NUL.
        QTest::newRow("utf-16 without a mark")
            << QByteArray("h\0o\0l\0a\0", 8) << QString() << false;
        // E2 82 are the first two bytes of a three-byte sequence; a file cut at that point must be
        // refused, not shortened.
        QTest::newRow("truncated sequence") << QByteArray("ok \xe2\x82") << QString() << false;
        // C0 AF is a two-byte spelling of "/", which has a one-byte form. UTF-8 allows only the
        // shortest form.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString() << false;
        // These bytes would give U+D800, a surrogate, which is not a character that UTF-8 may
        // encode.
        QTest::newRow("surrogate encoded") << QByteArray("\xed\xa0\x80") << QString() << false;
    }

    void decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(decode_text(bytes), text);
        } else {
            // Decoding stops with an exception and does not put in replacement characters, since
            // saving such a text would destroy the bytes it could not read.
            QVERIFY_THROWS_EXCEPTION(FileError, decode_text(bytes));
        }
    }

    // Follows one file through a good write, a broken one and two impossible calls, checking its
    // bytes after each write.
    void writing_is_atomic_and_keeps_permissions() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        write_bytes(path, "old contents");
        // A mode unlike the usual default, owner read and write plus group read, shows whether the
        // new file takes over the old one's permissions.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
        write_text_file(path, QStringLiteral("línea 1\nlínea 2\n"));
        QCOMPARE(read_bytes(path), QByteArray("l\xc3\xadnea 1\nl\xc3\xadnea 2\n"));
        // Qt also reports what the current user may do, in the 0x0700 bits. The mask leaves them
        // out and keeps owner, group and others, so the comparison does not depend on who runs the
        // test.
        const auto mode_bits = QFileDevice::Permissions(0x7077);
        QCOMPARE(QFileInfo(path).permissions() & mode_bits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

        // A write that breaks half-way leaves the old file exactly as it was.
        set_write_fault_for_testing([](const QString&) { return true; });
        QVERIFY_THROWS_EXCEPTION(FileError, write_text_file(path, QStringLiteral("nuevo")));
        // The hook stays in force until it is replaced, so it must be cleared or the writes that
        // follow would fail as well.
        set_write_fault_for_testing({});
        QCOMPARE(read_bytes(path), QByteArray("l\xc3\xadnea 1\nl\xc3\xadnea 2\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.md")});

        // Under a regular file no write can succeed, even for root.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 write_text_file(path + QStringLiteral("/x.md"), QString()));
        // A missing file is an error for the reader, not an empty text.
        QVERIFY_THROWS_EXCEPTION(FileError, read_text_file(dir.filePath(QStringLiteral("no.md"))));
    }

    // The reasons a user meets every day come in the program's own words,
    // whatever the locale: the system's words are often English under a
    // Spanish interface, and Qt's own are English always.
    void failure_reasons_data() {
        // Plain literals can be streamed into these columns, as QTest turns a const char* into a
        // QString.
        QTest::addColumn<QString>("operation"); // read, write or remove
        QTest::addColumn<QString>("target");    // relative to a fresh folder
        QTest::addColumn<QString>("reason");
        const QString folder = QStringLiteral("La ruta es una carpeta, no un archivo");
        const QString missing = QStringLiteral("El archivo o su carpeta no existe");
        // 303 characters, over the 255 bytes that common file systems allow for one name.
        const QString long_name = QString(300, QLatin1Char('n')) + QStringLiteral(".md");
        QTest::newRow("reading a folder") << "read" << "carpeta" << folder;
        QTest::newRow("writing over a folder") << "write" << "carpeta" << folder;
        QTest::newRow("reading a missing file") << "read" << "no.md" << missing;
        QTest::newRow("writing into a missing folder") << "write" << "no/a.md" << missing;
        QTest::newRow("removing a missing file") << "remove" << "no.md" << missing;
        QTest::newRow("writing a name too long")
            << "write" << long_name << QStringLiteral("El nombre del archivo es demasiado largo");
        // The parent exists but is a regular file, so this is a different reason from a folder
        // that is missing.
        QTest::newRow("writing under a file")
            << "write" << "archivo.md/a.md" << QStringLiteral("Una parte de la ruta no es una carpeta");
        QTest::newRow("reading without permission")
            << "read" << "privado.md" << QStringLiteral("No hay permiso para acceder a esa ruta");
    }

    // Each row gets a fresh folder with the same three entries, a folder, a readable file and a
    // file without permissions, and then runs one operation on its target.
    void failure_reasons() {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta")));
        write_bytes(dir.filePath(QStringLiteral("archivo.md")), "x");
        write_bytes(dir.filePath(QStringLiteral("privado.md")), "x");
        // An empty set of flags clears all the permission bits, the owner's included.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("privado.md")), {}));
        // Root can open the file whatever its mode says. The row is then skipped, because the
        // refusal it waits for would not come; the other rows still run.
        if (target == QLatin1String("privado.md") && QFile(dir.filePath(target)).open(QIODevice::ReadOnly)) {
            QSKIP("permissions do not bind this user");
        }
        const QString path = dir.filePath(target);
        try {
            if (operation == QLatin1String("read")) {
                read_text_file(path);
            } else if (operation == QLatin1String("write")) {
                write_text_file(path, QStringLiteral("texto"));
            } else {
                remove_path(path);
            }
            // QFAIL returns from the test and does not throw, so the handler below sees errors of
            // the operation alone.
            QFAIL("the operation succeeded");
        } catch (const FileError& error) {
            // The comparison is exact: the message is the bare reason, without the path or any
            // system text added.
            QCOMPARE(QString::fromStdString(error.what()), reason);
        }
    }

    // A write killed before its rename leaves the file's temporary name
    // behind, whole or torn; the next write of that file takes it away. A
    // link planted under that name is removed, never written through.
    void next_write_clears_a_leftover_data() {
        // A value is either "link" or the prefix "text:" followed by the bytes to leave behind.
        QTest::addColumn<QString>("leftover");
        QTest::newRow("whole new text") << QStringLiteral("text:nuevo");
        QTest::newRow("torn text") << QStringLiteral("text:nu");
        QTest::newRow("link to another file") << QStringLiteral("link");
    }

    void next_write_clears_a_leftover() {
        QFETCH(QString, leftover);
        QTemporaryDir dir;
        // A second folder keeps the link's target apart, so the final listing of the first one
        // shows just what the write left there.
        QTemporaryDir outside;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        const QString other = outside.filePath(QStringLiteral("ajeno.md"));
        write_bytes(path, "viejo");
        write_bytes(other, "ajeno");
        const QString temporary = temporary_path_for(path);
        // The name is fixed: one file always has the same temporary, which is how the next write
        // finds a leftover. It starts with a dot and does not end in .md, so the Markdown listing
        // passes it over.
        QCOMPARE(QFileInfo(temporary).fileName(), QStringLiteral(".doc.md.part"));
        if (leftover == QLatin1String("link")) {
            QVERIFY(QFile::link(other, temporary));
        } else {
            // mid(5) drops "text:", so "text:nu" leaves the two bytes "nu".
            write_bytes(temporary, leftover.mid(5).toUtf8());
        }
        write_text_file(path, QStringLiteral("nuevo texto"));
        QCOMPARE(read_bytes(path), QByteArray("nuevo texto"));
        // Had the write opened the planted link instead of removing it, the new text would be in
        // this file.
        QCOMPARE(read_bytes(other), QByteArray("ajeno"));
        // The Hidden flag matters: without it a leftover ".doc.md.part" would not be listed and
        // the check would pass regardless.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("doc.md")});
    }

    // A save on the window's thread and replace in files on its own thread
    // may write one file at the same moment; they share its temporary name,
    // so they take turns, and each write lands whole.
    void two_threads_writing_one_file_take_turns() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        // The texts differ in words and length, 160,000 against 240,000 characters, so a mix of
        // both or a cut one equals neither.
        const QString first = QStringLiteral("primero ").repeated(20000);
        const QString second = QStringLiteral("segundo ").repeated(30000);
        // Both threads count into it, hence the atomic.
        std::atomic_int failures{0};
        const auto writer = [&](const QString& text) {
            for (int i = 0; i < 40; ++i) {
                try {
                    write_text_file(path, text);
                } catch (const FileError&) {
                    ++failures;
                }
            }
        };
        // Starts before this thread's own writes, so the two series of 40 can overlap.
        std::thread other([&] { writer(second); });
        writer(first);
        // The join must come before the checks: the thread uses local variables by reference and
        // may still be writing.
        other.join();
        QCOMPARE(failures.load(), 0);
        const QString text = read_text_file(path);
        // Which thread writes last is open, so either text is right as long as it is whole.
        QVERIFY(text == first || text == second);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("doc.md")});
    }

    // The new contents arrive by a rename, and a rename onto the link would put a regular file in
    // its place. The link has to be resolved first, so that the target is what gets replaced.
    void writing_through_a_link_keeps_the_link() {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.md"));
        const QString link = dir.filePath(QStringLiteral("enlace.md"));
        write_bytes(real, "viejo");
        QVERIFY(QFile::link(real, link));
        write_text_file(link, QStringLiteral("nuevo"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_bytes(real), QByteArray("nuevo"));
        // Lists hidden entries too, so a temporary file left beside either name would show.
        // QDir::Name fixes the order for the comparison.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name),
                 (QStringList{QStringLiteral("enlace.md"), QStringLiteral("real.md")}));
    }

    // With the bytes read, contents decide and a new time alone means nothing. Without them the
    // stamp has just size and time to go by, so a touched file counts as changed.
    void file_stamps_data() {
        QTest::addColumn<bool>("bytes_read");
        QTest::addColumn<QString>("change");
        QTest::addColumn<FileChange>("expected");
        QTest::newRow("read, untouched") << true << "none" << FileChange::unchanged;
        QTest::newRow("read, touched") << true << "touch" << FileChange::unchanged;
        // The case that size and time cannot tell: "abc" becomes "xyz" with the same three bytes
        // of length and the old time put back.
        QTest::newRow("read, same length rewritten within the clock's step")
            << true << "same length" << FileChange::changed;
        QTest::newRow("read, grown") << true << "grown" << FileChange::changed;
        QTest::newRow("read, removed") << true << "removed" << FileChange::missing;
        QTest::newRow("too large to read, untouched") << false << "none" << FileChange::unchanged;
        QTest::newRow("too large to read, touched") << false << "touch" << FileChange::changed;
        QTest::newRow("too large to read, grown") << false << "grown" << FileChange::changed;
    }

    void file_stamps() {
        QFETCH(bool, bytes_read);
        QFETCH(QString, change);
        QFETCH(FileChange, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        write_bytes(path, "abc");
        const QDateTime time = QFileInfo(path).lastModified();
        // The second argument is the size up to which the bytes are read. The file has 3 bytes, so
        // a limit of 1024 reads them and a limit of 2 does not.
        const FileStamp stamp = stamp_of_file(path, bytes_read ? 1024 : 2);
        // Sets the time explicitly, so the test does not have to sleep until the file system's
        // clock moves on.
        const auto set_time = [&path](const QDateTime& when) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        if (change == QLatin1String("touch")) {
            set_time(time.addSecs(5));
        } else if (change == QLatin1String("same length")) {
            write_bytes(path, "xyz");
            // Putting the old time back leaves the contents as the one difference from the stamp.
            set_time(time);
        } else if (change == QLatin1String("grown")) {
            write_bytes(path, "abcd");
            // Same time again, but 4 bytes instead of 3, so the size alone gives the change away,
            // also for the file that was not read.
            set_time(time);
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(compare_with_file(stamp, path), expected);
    }

    // Walks one store through its whole life in order: naming, writing, listing, clearing, loading
    // foreign or broken copies, and recovering from a lost folder. Later counts depend on the
    // copies written and cleared before them.
    void autosave_store() {
        QTemporaryDir dir;
        const AutosaveService store(dir.filePath(QStringLiteral("data/autosave")));
        // The constructor makes the folder along with its missing parent "data".
        QVERIFY(QFileInfo(store.folder()).isDir());
        const QString doc = dir.filePath(QStringLiteral("notas/doc.md"));
        write_bytes(doc, "texto");
        // Gives the folder notas a second path, so that doc.md can be reached in two ways.
        const QString link = dir.filePath(QStringLiteral("enlace"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("notas")), link));

        // Works out the expected name independently: the SHA-1 of the canonical path in hex, plus
        // ".txt". Changing this scheme would make copies already on a user's disk impossible to
        // find.
        const QString expected_name = QString::fromLatin1(
            QCryptographicHash::hash(QDir::toNativeSeparators(QFileInfo(doc).canonicalFilePath())
                                         .toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex()) + QStringLiteral(".txt");
        QCOMPARE(QFileInfo(store.autosave_path_for(doc)).fileName(), expected_name);
        // Two paths to one file share one copy, also through a missing tail.
        QCOMPARE(store.autosave_path_for(link + QStringLiteral("/doc.md")),
                 store.autosave_path_for(doc));
        // nuevo.md does not exist, and canonicalFilePath gives an empty string for a missing file.
        // The existing folder therefore has to be resolved and the rest appended, with "./"
        // cleaned away, or unsaved new files would all share one name.
        QCOMPARE(store.autosave_path_for(link + QStringLiteral("/nuevo.md")),
                 store.autosave_path_for(dir.filePath(QStringLiteral("notas/./nuevo.md"))));

        // No copy yet is an empty optional and not an error.
        QVERIFY(!store.read_autosave(doc).has_value());
        store.write_autosave(doc, QStringLiteral("sin guardar\n"));
        QCOMPARE(store.read_autosave(doc), std::optional<QString>(QStringLiteral("sin guardar\n")));
        // Each copy knows its document, by whichever path it was written.
        store.write_autosave(link + QStringLiteral("/otro.md"), QStringLiteral("otro"));
        QStringList listed;
        for (const AutosaveCopy& copy : store.copies()) {
            listed.append(copy.document_path);
            // The path kept with a copy must lead back to that same copy, otherwise recovery would
            // offer a document whose copy it could not load.
            QCOMPARE(copy.copy_path, store.autosave_path_for(copy.document_path));
        }
        // The order of copies() is not relied on, so the paths are sorted before the comparison.
        listed.sort();
        QCOMPARE(listed,
                 QStringList({resolved_native_path(doc), resolved_native_path(dir.filePath(
                                                             QStringLiteral("notas/otro.md")))}));
        // Cleared through the link although it is listed under the resolved path; both give the
        // same copy, and the list drops to one.
        store.clear_autosave(link + QStringLiteral("/otro.md"));
        QCOMPARE(store.copies().size(), std::size_t(1));
        // A copy from before the paths were kept still loads, unlisted.
        const QString older = dir.filePath(QStringLiteral("notas/viejo.md"));
        // Writes the text alone, by hand, without the record of its document that write_autosave
        // keeps.
        write_bytes(store.autosave_path_for(older), "de antes");
        QCOMPARE(store.read_autosave(older), std::optional<QString>(QStringLiteral("de antes")));
        QCOMPARE(store.copies().size(), std::size_t(1));
        // FF cannot occur in UTF-8. A damaged copy reads as if there were none, so opening the
        // document does not fail because of it.
        write_bytes(store.autosave_path_for(doc), "\xff\xfe");
        QVERIFY(!store.read_autosave(doc).has_value());
        store.clear_autosave(doc);
        QVERIFY(!QFileInfo::exists(store.autosave_path_for(doc)));
        store.clear_autosave(doc); // nothing to delete: no failure

        // A folder removed while the program runs is made again, private.
        QVERIFY(QDir(store.folder()).removeRecursively());
        store.write_autosave(doc, QStringLiteral("otra vez"));
        QCOMPARE(store.read_autosave(doc), std::optional<QString>(QStringLiteral("otra vez")));
        // Exactly the owner's three bits: the copies hold the user's unsaved text, so a remade
        // folder must not be open to group or others. The mask drops Qt's bits for the current
        // user.
        QCOMPARE(QFileInfo(store.folder()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A folder that cannot be made stops the store.
        write_bytes(dir.filePath(QStringLiteral("bloqueo")), "x");
        // bloqueo is a regular file, so no folder can be made below it, whoever runs the test.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 AutosaveService(dir.filePath(QStringLiteral("bloqueo/autosave"))));
    }

    // Characters are counted as code points and include white space; words are the stretches
    // between white space.
    void counts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("chars");
        QTest::newRow("empty") << QString() << 0 << 0;
        // 3 letters, a tab, a line feed, a no-break space and 3 letters make 9 characters. The
        // three spaces in a row separate once, so there are 2 words.
        QTest::newRow("tab, line feed, no-break space")
            << QStringLiteral("uno\t\n\u00a0dos") << 2 << 9;
        // The emoji takes two UTF-16 units in a QString, so its size() would say 2.
        QTest::newRow("emoji counts once") << QStringLiteral("😀") << 1 << 1;
        // Five letters with four different Unicode spaces between them: 9 characters and 5 words.
        QTest::newRow("ideographic and thin spaces")
            << QStringLiteral("a\u3000b\u2009c\u202fd\u205fe") << 5 << 9;
        QTest::newRow("separators of lines and files")
            << QStringLiteral("a\u2028b\u2029c\u001cd\u0085e") << 5 << 9;
        // U+200B has no width but is not white space by its Unicode properties, so the letters
        // around it stay one word of 3 characters.
        QTest::newRow("zero-width space is not white")
            << QStringLiteral("a\u200bb") << 1 << 3;
        QTest::newRow("only spaces") << QStringLiteral("  \n ") << 0 << 4;
        // Half a pair is no valid character, yet it must be counted once and not skipped or joined
        // with something after it.
        QTest::newRow("lone surrogate counts") << QString(QChar(0xd800)) << 1 << 1;
    }

    void counts() {
        QFETCH(QString, text);
        QFETCH(int, words);
        QFETCH(int, chars);
        const TextCounts counts = count_text(text);
        // The casts give both sides the same type, which QCOMPARE requires.
        QCOMPARE(static_cast<int>(counts.words), words);
        QCOMPARE(static_cast<int>(counts.chars), chars);
    }

    // The letters in brackets are Unicode bidirectional classes. R and AL count as right to left;
    // AN, the class of Arabic-Indic digits, does not by itself.
    void right_to_left_letters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("Spanish, digits and punctuation")
            << QStringLiteral("¿Qué tal? 1.234,5 — ñandú «sí»") << false;
        QTest::newRow("emoji") << QStringLiteral("😀") << false;
        QTest::newRow("Hebrew (R)") << QStringLiteral("x שלום") << true;
        QTest::newRow("Arabic (AL)") << QStringLiteral("# مرحبا") << true;
        QTest::newRow("Arabic-Indic digits alone (AN)") << QStringLiteral("\u0661\u0662") << false;
        QTest::newRow("right-to-left mark (R)") << QStringLiteral("a\u200fb") << true;
        // U+10C80 is stored as two surrogates, so a check of single QChars would miss it; the text
        // has to be read by code points.
        QTest::newRow("outside the BMP (Old Hungarian, R)")
            << QString::fromUcs4(U"a\U00010C80") << true;
        // D802 is the first half of pairs in a range that holds right-to-left scripts, but alone
        // it is no letter and must not be taken for one.
        QTest::newRow("lone surrogate") << QString(QChar(0xd802)) << false;
    }

    void right_to_left_letters() {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QCOMPARE(has_right_to_left(text), found);
    }

    // Line feeds end a line and do not count towards its length. The limit itself is still
    // accepted: max_editor_line passes and one more is refused.
    void longest_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("longest");
        QTest::addColumn<bool>("editable");
        // Cast because the column holds int, and QFETCH needs the very type the column was
        // declared with.
        const int most = int(max_editor_line);
        QTest::newRow("empty") << QString() << 0 << true;
        QTest::newRow("only line feeds") << QStringLiteral("\n\n") << 0 << true;
        QTest::newRow("middle line") << QStringLiteral("a\nbbb\ncc") << 3 << true;
        // The text after the last line feed is a line too, and a scan that measures only at feeds
        // would miss it.
        QTest::newRow("last line without a feed") << QStringLiteral("a\nbbbb") << 4 << true;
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
        // An empty refusal means that the editor takes the text.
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
        // The space belongs to the run before it, because a line breaks after a space: "una " is 4
        // and "dos" is 3.
        QTest::newRow("words") << QStringLiteral("una dos") << 4;
        // 40,000 characters in all, but no run longer than "palabra " with its 8, so length alone
        // does not stop wrapping.
        QTest::newRow("long prose") << word.repeated(5000) << int(word.size());
        QTest::newRow("brackets") << QString(most, QLatin1Char('[')) << most;
        // Stands on the other side of the limit from the row above: this line still wraps.
        QTest::newRow("one bracket fewer") << QString(most - 1, QLatin1Char('[')) << most - 1;
        // A line may break between two backslashes, as between ideographs.
        QTest::newRow("backslashes") << QStringLiteral("a ") + QString(most, QLatin1Char('\\'))
                                     << 2;
        // The space that ends the run counts with it, hence one more than the ampersands.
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
        // The limit itself is already too much: max_wrapped_run shows unwrapped, one less wraps.
        // That is the reverse of max_editor_line, which is still accepted.
        QCOMPARE(shown_unwrapped(line), longest >= max_wrapped_run);
    }

    // The head and tail are the lengths of what stands before and after the insertion point on its
    // line; their text does not matter.
    void insertion_refusals_data() {
        QTest::addColumn<int>("head");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<int>("tail");
        QTest::addColumn<bool>("taken");
        const int most = int(max_editor_line);
        const QString half(most / 2, QLatin1Char('a'));
        // With half as the inserted text, the sum is (most/2 - 3) + most/2 + 3 = most, which fits
        // exactly, and a tail of 4 is one too many. The pair counts on an even max_editor_line:
        // halving an odd one drops a character, and the second row would then fit.
        QTest::newRow("one line, up to the limit with both ends")
            << most / 2 - 3 << half << 3 << true;
        QTest::newRow("one line, one over with both ends") << most / 2 - 3 << half << 4 << false;
        // Just "aaa…" joins the head, giving (most/2 + 1) + most/2 = most + 1. The "x" stands on a
        // line of its own and adds nothing.
        QTest::newRow("first line joins the text before")
            << most / 2 + 1 << half + "\nx" << 0 << false;
        // The mirror image: the last inserted line and the tail make most + 1 together.
        QTest::newRow("last line joins the text after")
            << 0 << "x\n" + half << most / 2 + 1 << false;
        // Two full lines around an empty one. Adding head, insertion and tail together would
        // wrongly refuse this.
        QTest::newRow("breaks split the long ends")
            << most << QStringLiteral("\n\n") << most << true;
        // With nothing before or after, the inserted line by itself breaks the limit, so the
        // middle lines need checking as well as the two ends.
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
        // The limit is inclusive, as the empty refusal shows.
        QTest::newRow("the largest the editor opens") << max_editor_bytes << QString();
        // 50 × 1024 × 1024 bytes read as "50,0 MB", so a megabyte is 1024 × 1024 here and the
        // decimal mark is a comma. The text has no subject; the caller puts the file's name before
        // it.
        QTest::newRow("50 MB")
            << qint64(50) * 1024 * 1024
            << QStringLiteral("ocupa 50,0 MB y el editor solo abre archivos de hasta 16 MB.");
    }

    void size_refusals() {
        QFETCH(qint64, bytes);
        QFETCH(QString, refusal);
        QCOMPARE(editor_size_refusal(bytes), refusal);
        // One byte past the limit has to be refused. It does not depend on the row and simply runs
        // with each.
        QVERIFY(!editor_size_refusal(max_editor_bytes + 1).isEmpty());
    }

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
        // Line numbers start at 1 and count each line of the text, also those inside fences, so
        // that they can be used to jump to the heading.
        QCOMPARE(found[0].line, 1);
        QCOMPARE(found[0].title, QStringLiteral("Uno"));
        QCOMPARE(found[1].line, 3);
        QCOMPARE(found[1].level, 2);
        // The leading hashes need no space after them, and the trailing ones are kept as part of
        // the title.
        QCOMPARE(found[1].title, QStringLiteral("Dos ##"));
        QCOMPARE(found[2].line, 11);
        QCOMPARE(found[2].level, 3);
    }

    // The rename box: what it selects of the current name, and the name
    // that the entry then takes ("" for no rename at all).
    void rename_names_data() {
        // selected is the number of characters marked from the start of the name, so that typing
        // replaces the name and spares its extension.
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("renamed");
        QTest::newRow("no extension keeps the old one")
            << "Tareas.md" << false << 6 << "Tareas nuevas" << "Tareas nuevas.md";
        // The extension is taken from the current name as written and not set to a standard ".md".
        QTest::newRow("old extension kept with its case")
            << "Notas.MARKDOWN" << false << 5 << "otras" << "otras.MARKDOWN";
        QTest::newRow("typed Markdown extension as typed")
            << "Tareas.md" << false << 6 << "Tareas.markdown" << "Tareas.markdown";
        QTest::newRow("typed other extension as typed")
            << "Tareas.md" << false << 6 << "Tareas.txt" << "Tareas.txt";
        // Whatever follows the last dot is not enough to be an extension: were "2" taken for one,
        // the file would lose its .md and drop out of the Markdown listing.
        QTest::newRow("number is no extension")
            << "Tareas.md" << false << 6 << "Capítulo 1.2" << "Capítulo 1.2.md";
        QTest::newRow("abbreviation is no extension")
            << "Tareas.md" << false << 6 << "Sr. Pérez" << "Sr. Pérez.md";
        // A dot at the very start marks a hidden name and opens no extension, so .md is still
        // added.
        QTest::newRow("hidden name is no extension")
            << "Tareas.md" << false << 6 << ".tareas" << ".tareas.md";
        QTest::newRow("moved into a subfolder") << "a.md" << false << 1 << "sub/b" << "sub/b.md";
        QTest::newRow("trimmed") << "a.md" << false << 1 << "  b  " << "b.md";
        // "v1.2" is marked, 4 characters, as the extension begins at the last dot. The typed
        // "v1.3" then gains .md because "3" is a number.
        QTest::newRow("several dots: the last one") << "v1.2.md" << false << 4 << "v1.3" << "v1.3.md";
        QTest::newRow("folder as typed") << "sub" << true << 3 << "otra" << "otra";
        // A folder has no extension: all 8 characters are marked and the typed name is taken as it
        // is.
        QTest::newRow("folder named like a file") << "notas.md" << true << 8 << "otra" << "otra";
        // "Tareas" is completed to "Tareas.md", which is the current name, so nothing is left to
        // rename. The comparison has to come after the extension is added.
        QTest::newRow("base name only is no rename") << "Tareas.md" << false << 6 << "Tareas" << "";
        QTest::newRow("same name is no rename") << "Tareas.md" << false << 6 << "Tareas.md" << "";
        QTest::newRow("blank is no rename") << "Tareas.md" << false << 6 << "   " << "";
    }

    void rename_names() {
        QFETCH(QString, current);
        QFETCH(bool, folder);
        QFETCH(int, selected);
        QFETCH(QString, typed);
        QFETCH(QString, renamed);
        QCOMPARE(base_name_length(current, folder), selected);
        // No rename is an empty optional, turned into "" to match the table.
        QCOMPARE(renamed_entry_name(current, typed, folder).value_or(QString()), renamed);
    }

    // Where an open document is once a folder moved ("" where it stays).
    void paths_after_move_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("moved_to");
        QTest::addColumn<QString>("after");
        // An open document may have the very path that moved, so equality counts as a match and
        // not just what lies below it.
        QTest::newRow("the folder itself") << "/w/sub" << "/w/sub" << "/w/nueva" << "/w/nueva";
        QTest::newRow("a file in it") << "/w/sub/c.md" << "/w/sub" << "/w/nueva" << "/w/nueva/c.md";
        QTest::newRow("deeper") << "/w/sub/d/e.md" << "/w/sub" << "/w/nueva" << "/w/nueva/d/e.md";
        // The target is the folder's full new path, its own name included, and not the folder it
        // was dropped into: only the old prefix is exchanged.
        QTest::newRow("moved into another folder")
            << "/w/sub/c.md" << "/w/sub" << "/w/otra/sub" << "/w/otra/sub/c.md";
        // The character after the prefix is "2" and not "/", so the document is no part of the
        // moved folder.
        QTest::newRow("a sibling sharing the prefix") << "/w/sub2/c.md" << "/w/sub" << "/w/nueva" << "";
        QTest::newRow("outside") << "/w/a.md" << "/w/sub" << "/w/nueva" << "";
        QTest::newRow("below the root folder") << "/a.md" << "/" << "/w" << "/w/a.md";
    }

    void paths_after_move() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, moved_to);
        QFETCH(QString, after);
        QCOMPARE(path_after_move(path, folder, moved_to).value_or(QString()), after);
        // Ties the two functions together: a path gets a new place exactly when it lies within the
        // folder.
        QCOMPARE(is_within(path, folder), !after.isEmpty());
    }

    // The tree's order; a trailing "/" marks a folder.
    void collation_order_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        const QLocale spanish(QLocale::Spanish, QLocale::Spain);
        // "Í" sorts as an i and not by its code point, which would put it after "Zeta".
        QTest::newRow("accented initial among its letter")
            << spanish << QStringList{"Tareas.md", "Índice.md", "indice2.md", "Zeta.md"}
            << QStringList{"Índice.md", "indice2.md", "Tareas.md", "Zeta.md"};
        // The C locale would compare by code point and send "ñu" and "Índice" to the end, so
        // Spanish rules stand in for it: ñ comes between n and o.
        QTest::newRow("C locale sorts as Spanish")
            << QLocale::c() << QStringList{"Tareas.md", "ñu.md", "Índice.md", "nube.md", "oso.md"}
            << QStringList{"Índice.md", "nube.md", "ñu.md", "oso.md", "Tareas.md"};
        // English treats ñ as an accented n, so "ñu" goes before "nube"; in Spanish it would
        // follow it. The locale given must really be used.
        QTest::newRow("another locale's own rules")
            << QLocale(QLocale::English, QLocale::UnitedStates)
            << QStringList{"oso.md", "nube.md", "ñu.md"}
            << QStringList{"ñu.md", "nube.md", "oso.md"};
        // Digits compare as numbers, 9 before 10, where plain text order would put "nota10" before
        // "Nota9".
        QTest::newRow("numbers by value, case ignored")
            << spanish << QStringList{"nota10.md", "Nota9.md", "nota1.md"}
            << QStringList{"nota1.md", "Nota9.md", "nota10.md"};
        // Being a folder outranks the name, so "zeta/" still goes before "a.md".
        QTest::newRow("folders first")
            << spanish << QStringList{"a.md", "zeta/", "Ábaco/"}
            << QStringList{"Ábaco/", "zeta/", "a.md"};
        QTest::newRow("names equal but for case in a fixed order")
            << spanish << QStringList{"a.md", "A.md"} << QStringList{"A.md", "a.md"};
    }

    void collation_order() {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        const NameOrder order(locale);
        // The trailing slash is passed on as the flag for a folder. before must be a strict order,
        // false for equal entries, or std::sort would have undefined behaviour.
        std::sort(names.begin(), names.end(), [&order](const QString& a, const QString& b) {
            return order.before(a, a.endsWith(QLatin1Char('/')), b, b.endsWith(QLatin1Char('/')));
        });
        QCOMPARE(names, sorted);
    }

    void markdown_listing() {
        QTemporaryDir dir;
        // .oculto.md is kept, as hidden notes count. notas.txt, x.md.bak and .a.md.part end in
        // something else, and Mayus.MD is left out because the extension is matched with its case.
        for (const char* name : {"B.md", "a.md", "sub/c.md", "sub/deep/Z.markdown", ".oculto.md",
                                 "notas.txt", "Mayus.MD", "x.md.bak", ".a.md.part"}) {
            write_bytes(dir.filePath(QString::fromLatin1(name)), "x");
        }
        // A folder with a note's name must not be listed as a file.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("carpeta.md")));
        QTemporaryDir outside;
        write_bytes(outside.filePath(QStringLiteral("fuera.md")), "x");
        // The note behind this link must not show up: the listing stays inside the workspace.
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("enlace"))));

        const QString root = dir.path();
        auto native = [&root](const char* name) {
            return QDir::toNativeSeparators(root + QLatin1Char('/') + QLatin1String(name));
        };
        // Case does not matter to the order, so "a.md" precedes "B.md", and subfolder files come
        // after those at the top.
        QCOMPARE(MarkdownFileSystemModel::list_markdown_files(root),
                 (QStringList{native(".oculto.md"), native("a.md"), native("B.md"),
                              native("sub/c.md"), native("sub/deep/Z.markdown")}));
    }

    // The cap bounds the number of folders returned, and the root counts as one of them.
    void watched_folders_are_capped() {
        QTemporaryDir dir;
        QDir root(dir.path());
        for (int i = 0; i < 12; ++i) {
            QVERIFY(root.mkpath(QStringLiteral("d%1/e").arg(i)));
        }
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("enlace"))));
        const QStringList all = list_workspace_folders(dir.path(), 1500);
        // The root, 12 folders d0 to d11 and an e in each make 25. The link to a folder is not
        // among them.
        QCOMPARE(all.size(), 25);
        QCOMPARE(all.first(), dir.path());
        const QStringList capped = list_workspace_folders(dir.path(), 10);
        QCOMPARE(capped.size(), 10);
        // The root comes first even in a capped list, so the top of the workspace is watched
        // however many folders there are.
        QCOMPARE(capped.first(), dir.path());
    }

    // A loop of links and a link to the file system's root inside the
    // workspace: listing for the tree's watcher, for search in files and for
    // the directory export ends, with the workspace's own notes only.
    void links_are_not_walked_data() {
        QTest::addColumn<QString>("link_target"); // "" for the workspace itself: a loop
        QTest::newRow("loop of links") << QString();
        QTest::newRow("link to the root") << QStringLiteral("/");
    }

    void links_are_not_walked() {
        QFETCH(QString, link_target);
        QTemporaryDir dir;
        // Resolved first, so that the paths returned compare equal and the loop link points to the
        // very folder being listed.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        write_bytes(root + QStringLiteral("/a.md"), "aguja");
        write_bytes(root + QStringLiteral("/sub/b.md"), "aguja");
        // The link sits in a subfolder, so the walk meets it below the top level. Following it
        // would either come back to the root without end or wander through the whole disk.
        QVERIFY(QFile::link(link_target.isEmpty() ? root : link_target,
                            root + QStringLiteral("/sub/enlace")));
        const QStringList notes{QDir::toNativeSeparators(root + QStringLiteral("/a.md")),
                                QDir::toNativeSeparators(root + QStringLiteral("/sub/b.md"))};
        // The same two notes are expected from each way of listing, as the tree, the search and
        // the export have to agree on what the workspace holds.
        QCOMPARE(list_markdown_files(root), notes);
        QCOMPARE(iter_markdown_files(root), notes);
        QCOMPARE(list_workspace_folders(root, 1500),
                 (QStringList{root, root + QStringLiteral("/sub")}));
        SearchWorker worker(root, QStringLiteral("aguja"), false, false);
        QStringList found;
        connect(&worker, &SearchWorker::file_matches, this,
                [&found](const QString& full_path) { found.append(full_path); });
        worker.run();
        // The order in which matches are reported is not part of the check, hence the sort.
        found.sort();
        QCOMPARE(found, notes);
    }

    // Removing a folder deletes what is inside, and a link counts as an entry to unlink, whether
    // it points to a folder or a file. If the walk went through one, files outside the workspace
    // would be lost.
    void removing_never_follows_links() {
        QTemporaryDir dir;
        QTemporaryDir outside;
        write_bytes(outside.filePath(QStringLiteral("tesoro.md")), "no borrar");
        const QString folder = dir.filePath(QStringLiteral("carpeta"));
        write_bytes(folder + QStringLiteral("/dentro.md"), "x");
        // Hidden entries have to be removed too, since a folder that still holds one cannot be
        // deleted.
        write_bytes(folder + QStringLiteral("/.oculto/y.md"), "y");
        QVERIFY(QFile::link(outside.path(), folder + QStringLiteral("/enlace")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("tesoro.md")),
                            folder + QStringLiteral("/archivo-enlace.md")));

        remove_path(folder);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(read_bytes(outside.filePath(QStringLiteral("tesoro.md"))), QByteArray("no borrar"));

        // A link chosen itself goes, its target stays.
        const QString link = dir.filePath(QStringLiteral("otro-enlace"));
        QVERIFY(QFile::link(outside.path(), link));
        remove_path(link);
        // isSymLink looks at the link itself. QFileInfo::exists follows it, so it would speak of
        // the target instead.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("tesoro.md"))));

        // Removing what is not there is reported, unlike clear_autosave, which accepts it.
        QVERIFY_THROWS_EXCEPTION(FileError, remove_path(dir.filePath(QStringLiteral("nada"))));
    }

    // Where a link followed in the preview leads: a document can point
    // anywhere on the user's disk, so a local file that would run something
    // when opened is left alone.
    void links_are_routed_data() {
        // "@" at the start of a link stands for the workspace root, which is known only when the
        // row runs.
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fragment");
        using Kind = LinkRoute::Kind;
        // Most routes carry no fragment, so it defaults to empty. The kind travels as an int to
        // match its column.
        const auto row = [](const char* name, const QString& link, Kind kind,
                            const QString& fragment = QString()) {
            QTest::newRow(name) << link << int(kind) << fragment;
        };
        // The "#c" stays part of the address; the route's own fragment is for notes opened in the
        // program.
        row("a web address", QStringLiteral("https://example.org/a?b#c"), Kind::outside);
        row("a plain web address", QStringLiteral("http://example.org/"), Kind::outside);
        row("a mail address", QStringLiteral("mailto:ana@example.org"), Kind::outside);
        row("a script address", QStringLiteral("javascript:alert(1)"), Kind::ignore);
        row("a data address", QStringLiteral("data:text/html,<p>x</p>"), Kind::ignore);
        row("a note with a heading", QStringLiteral("@/otra nota.md#resultados"), Kind::document,
            QStringLiteral("resultados"));
        row("a note of the long extension", QStringLiteral("@/Nota.markdown"), Kind::document);
        // links_are_routed does not create this file, so there is nothing to open.
        row("a missing note", QStringLiteral("@/falta.md"), Kind::ignore);
        row("a folder", QStringLiteral("@/carpeta"), Kind::ignore);
        row("a picture", QStringLiteral("@/dibujo.png"), Kind::outside);
        // The file exists, so it is its place outside the root that gets it ignored. The note in
        // the next row lies there as well but opens as a document, since the editor shows it
        // without running anything.
        row("a file outside the workspace", QStringLiteral("@/../fuera.txt"), Kind::ignore);
        row("a note outside the workspace", QStringLiteral("@/../fuera.md"), Kind::document);
        // Here the executable bit set in the test is what counts.
        row("a program", QStringLiteral("@/programa.sh"), Kind::ignore);
        // Refused without an executable bit being set on it, as a desktop entry can start a
        // program when opened.
        row("a desktop entry", QStringLiteral("@/lanzador.desktop"), Kind::ignore);
    }

    void links_are_routed() {
        QFETCH(QString, link);
        QFETCH(int, kind);
        QFETCH(QString, fragment);
        QTemporaryDir dir;
        // A folder below the temporary one, so that "../fuera.txt" lies outside the workspace but
        // is still cleaned up with the test.
        const QString root = dir.path() + QStringLiteral("/area");
        // The names with "../" come last: a path through area/.. resolves only once area exists,
        // and the files before them have made it.
        for (const char* name : {"otra nota.md", "Nota.markdown", "dibujo.png", "programa.sh",
                                 "lanzador.desktop", "../fuera.txt", "../fuera.md"}) {
            write_bytes(root + QLatin1Char('/') + QLatin1String(name), "x");
        }
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/programa.sh"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir(root).mkdir(QStringLiteral("carpeta")));
        QUrl url(link);
        if (link.startsWith(QLatin1Char('@'))) {
            const QString rest = link.mid(1);
            // fromLocalFile would take "#" as part of the file name, so the link is split by hand:
            // "/otra nota.md" goes into the path and "resultados" into the fragment. cleanPath
            // folds "area/.." away, as a resolved link would have it.
            url = QUrl::fromLocalFile(
                QDir::cleanPath(root + rest.section(QLatin1Char('#'), 0, 0)));
            if (rest.contains(QLatin1Char('#'))) {
                url.setFragment(rest.section(QLatin1Char('#'), 1));
            }
        }
        const LinkRoute route = route_link(url, root);
        QCOMPARE(int(route.kind), kind);
        QCOMPARE(route.fragment, fragment);
        // The path is compared for documents alone, the kind that the program opens itself.
        if (route.kind == LinkRoute::Kind::document) {
            QCOMPARE(route.path, url.toLocalFile());
        }
    }

    // What the recovery question says of a copy: the document, its folder
    // within the workspace and the copy's time.
    void recovery_details_name_the_copy_data() {
        // An empty root stands for no open workspace.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("details");
        // Same day as the fixed "now" in the test, 45 minutes earlier, so the details give the
        // time without the date.
        const QString today = QStringLiteral("2026-12-15T21:15:00");
        QTest::newRow("in a folder of the workspace")
            << "/ws/Borradores/Capítulo 1.md" << "/ws" << today
            << "«Capítulo 1.md» en Borradores — copia de las 21:15";
        // The root is written with a trailing slash here and must still be cut off cleanly, giving
        // "a/b".
        QTest::newRow("two folders down") << "/ws/a/b/x.md" << "/ws/" << today
                                          << "«x.md» en a/b — copia de las 21:15";
        QTest::newRow("at the top of the workspace")
            << "/ws/notas.md" << "/ws" << today << "«notas.md» — copia de las 21:15";
        QTest::newRow("outside the workspace") << "/otra/notas.md" << "/ws" << today
                                               << "«notas.md» en /otra — copia de las 21:15";
        // "/ws2" starts with "/ws" as text but is another folder, so it is named in full.
        QTest::newRow("a folder whose name starts like the workspace")
            << "/ws2/notas.md" << "/ws" << today << "«notas.md» en /ws2 — copia de las 21:15";
        QTest::newRow("no workspace") << "/otra/notas.md" << "" << today
                                      << "«notas.md» en /otra — copia de las 21:15";
        // One day earlier but less than two days by the clock: the calendar date decides whether
        // the day is named.
        QTest::newRow("a copy of another day")
            << "/ws/notas.md" << "/ws" << "2026-12-14T09:05:00"
            << "«notas.md» — copia del 14/12/2026 a las 09:05";
    }

    void recovery_details_name_the_copy() {
        QFETCH(QString, file);
        QFETCH(QString, root);
        QFETCH(QString, copied);
        QFETCH(QString, details);
        // A fixed present instead of the system clock, so the rows give the same result on any
        // day.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T22:00:00"), Qt::ISODate);
        QCOMPARE(recovery_details(file, root.isEmpty() ? std::nullopt : std::optional<QString>(root),
                                  QDateTime::fromString(copied, Qt::ISODate), now),
                 details);
    }
};

TAVRIN_TEST_MAIN(TestFileServices)
#include "test_file_services.moc"
