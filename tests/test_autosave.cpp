// The autosave store, and what the recovery question says of a copy.
#include "services/autosave.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::write_bytes;

// The store test is one long sequence in which later steps rely on the copies left by earlier
// ones, so its order matters. The recovery test is driven by a table: QtTest calls the _data slot
// first, then runs the test once for each row.
class TestAutosave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void autosave_store() {
        QTemporaryDir dir;
        const AutosaveService store(dir.filePath(QStringLiteral("data/autosave")));
        // Neither "data" nor "autosave" existed, so the constructor has to create the whole path.
        QVERIFY(QFileInfo(store.folder()).isDir());
        const QString doc = dir.filePath(QStringLiteral("notas/doc.md"));
        write_bytes(doc, "texto");
        const QString link = dir.filePath(QStringLiteral("enlace"));
        // The link gives every document in "notas" a second path, used below to check that both
        // lead to one copy.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("notas")), link));

        // A copy's name is the SHA-1 of the document's canonical path in UTF-8, written as 40 hex
        // digits, plus ".txt". The formula is spelled out here because changing the hash, the
        // encoding or the path form would leave existing copies under names that are no longer
        // looked up.
        const QString expected_name = QString::fromLatin1(
            QCryptographicHash::hash(QDir::toNativeSeparators(QFileInfo(doc).canonicalFilePath())
                                         .toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex()) + QStringLiteral(".txt");
        QCOMPARE(QFileInfo(store.autosave_path_for(doc)).fileName(), expected_name);
        // Two paths to one file share one copy, also through a missing tail.
        QCOMPARE(store.autosave_path_for(link + QStringLiteral("/doc.md")),
                 store.autosave_path_for(doc));
        // nuevo.md does not exist, and canonicalFilePath is empty for a missing file. The folder
        // part still has to be resolved, so that "enlace/nuevo.md" and "notas/./nuevo.md" get the
        // same name.
        QCOMPARE(store.autosave_path_for(link + QStringLiteral("/nuevo.md")),
                 store.autosave_path_for(dir.filePath(QStringLiteral("notas/./nuevo.md"))));

        // Without a copy the result is an empty optional, which differs from a copy holding empty
        // text.
        QVERIFY(!store.read_autosave(doc).has_value());
        store.write_autosave(doc, QStringLiteral("sin guardar\n"));
        QCOMPARE(store.read_autosave(doc), std::optional<QString>(QStringLiteral("sin guardar\n")));
        // Each copy knows its document, by whichever path it was written.
        store.write_autosave(link + QStringLiteral("/otro.md"), QStringLiteral("otro"));
        QStringList listed;
        for (const AutosaveCopy& copy : store.copies()) {
            listed.append(copy.document_path);
            QCOMPARE(copy.copy_path, store.autosave_path_for(copy.document_path));
        }
        // Sorted because the test does not rely on the order in which copies() lists them.
        listed.sort();
        // otro.md was written through the link but is listed under its real folder, "notas".
        QCOMPARE(listed,
                 QStringList({resolved_native_path(doc), resolved_native_path(dir.filePath(
                                                             QStringLiteral("notas/otro.md")))}));
        store.clear_autosave(link + QStringLiteral("/otro.md"));
        QCOMPARE(store.copies().size(), std::size_t(1));
        // A copy from before the paths were kept still loads, unlisted.
        const QString older = dir.filePath(QStringLiteral("notas/viejo.md"));
        // Written straight to the copy's path, past the store, so nothing records which document
        // it belongs to. It can be read by asking for that document, but the list stays at one
        // entry.
        write_bytes(store.autosave_path_for(older), "de antes");
        QCOMPARE(store.read_autosave(older), std::optional<QString>(QStringLiteral("de antes")));
        QCOMPARE(store.copies().size(), std::size_t(1));
        // These two bytes are not valid UTF-8. The file is there, yet no text is returned, and
        // clear_autosave below still deletes it.
        write_bytes(store.autosave_path_for(doc), "\xff\xfe");
        QVERIFY(!store.read_autosave(doc).has_value());
        store.clear_autosave(doc);
        QVERIFY(!QFileInfo::exists(store.autosave_path_for(doc)));
        store.clear_autosave(doc); // nothing to delete: no failure

        // A folder removed while the program runs is made again, private.
        QVERIFY(QDir(store.folder()).removeRecursively());
        store.write_autosave(doc, QStringLiteral("otra vez"));
        QCOMPARE(store.read_autosave(doc), std::optional<QString>(QStringLiteral("otra vez")));
        // Qt reports the owner's rights in 0x7000, the current user's in 0x0700, the group's in
        // 0x0070 and everybody else's in 0x0007. The mask drops the current user's bits, which
        // repeat the owner's here, so the comparison holds if the owner has all three rights and
        // the others none.
        QCOMPARE(QFileInfo(store.folder()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A folder that cannot be made stops the store.
        write_bytes(dir.filePath(QStringLiteral("bloqueo")), "x");
        // The parent is a regular file, so no folder can be made below it, even by root.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 AutosaveService(dir.filePath(QStringLiteral("bloqueo/autosave"))));
    }

    // What the recovery question says of a copy: the document, its folder
    // within the workspace and the copy's time.
    void recovery_details_name_the_copy_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("details");
        const QString today = QStringLiteral("2026-12-15T21:15:00");
        QTest::newRow("in a folder of the workspace")
            << "/ws/Borradores/Capítulo 1.md" << "/ws" << today
            << "«Capítulo 1.md» en Borradores — copia de las 21:15";
        // The root ends in a slash here, which must not change the folder shown: still "a/b".
        QTest::newRow("two folders down") << "/ws/a/b/x.md" << "/ws/" << today
                                          << "«x.md» en a/b — copia de las 21:15";
        QTest::newRow("at the top of the workspace")
            << "/ws/notas.md" << "/ws" << today << "«notas.md» — copia de las 21:15";
        QTest::newRow("outside the workspace") << "/otra/notas.md" << "/ws" << today
                                               << "«notas.md» en /otra — copia de las 21:15";
        // "/ws2" begins with the characters of "/ws", so a plain prefix test would take it for a
        // folder inside the workspace.
        QTest::newRow("a folder whose name starts like the workspace")
            << "/ws2/notas.md" << "/ws" << today << "«notas.md» en /ws2 — copia de las 21:15";
        // An empty root in the table is turned into nullopt by the test, meaning that no workspace
        // is open.
        QTest::newRow("no workspace") << "/otra/notas.md" << "" << today
                                      << "«notas.md» en /otra — copia de las 21:15";
        // The calendar day differs from that of the fixed current time, so the date is shown along
        // with the hour.
        QTest::newRow("a copy of another day")
            << "/ws/notas.md" << "/ws" << "2026-12-14T09:05:00"
            << "«notas.md» — copia del 14/12/2026 a las 09:05";
    }

    void recovery_details_name_the_copy() {
        QFETCH(QString, file);
        QFETCH(QString, root);
        QFETCH(QString, copied);
        QFETCH(QString, details);
        // A fixed current time, 45 minutes after the 21:15 copies, keeps the results independent
        // of the clock.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T22:00:00"), Qt::ISODate);
        QCOMPARE(recovery_details(file, root.isEmpty() ? std::nullopt : std::optional<QString>(root),
                                  QDateTime::fromString(copied, Qt::ISODate), now),
                 details);
    }
};

TAVRIN_TEST_MAIN(TestAutosave)
#include "test_autosave.moc"
