// File stamps: telling whether a file still holds what the editor last read or wrote.
#include "services/file_stamp.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::write_bytes;

// Stamps a small file, changes it in one chosen way and checks what comparing the stamp with the
// file reports. file_stamps_data names the change and the verdict, and file_stamps runs once for
// each row. The verdict on a touched file depends on whether its bytes were read for the stamp:
// with them, equal contents outweigh a new time.
class TestFileStamp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void file_stamps_data() {
        QTest::addColumn<bool>("bytes_read");
        QTest::addColumn<QString>("change");
        QTest::addColumn<FileChange>("expected");
        QTest::newRow("read, untouched") << true << "none" << FileChange::unchanged;
        QTest::newRow("read, touched") << true << "touch" << FileChange::unchanged;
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
        // The file holds 3 bytes, so a limit of 1024 lets them be read, while a limit of 2 makes
        // the same file too large.
        const FileStamp stamp = stamp_of_file(path, bytes_read ? 1024 : 2);
        const auto set_time = [&path](const QDateTime& when) {
            QFile file(path);
            // ReadWrite keeps the contents; WriteOnly alone would truncate the file.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        if (change == QLatin1String("touch")) {
            set_time(time.addSecs(5));
        } else if (change == QLatin1String("same length")) {
            write_bytes(path, "xyz");
            // Puts the old time back, so size and time both match the stamp and only the bytes,
            // abc against xyz, differ.
            set_time(time);
        } else if (change == QLatin1String("grown")) {
            write_bytes(path, "abcd");
            // With the time restored, only the growth from 3 to 4 bytes gives the change away.
            set_time(time);
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(compare_with_file(stamp, path), expected);
    }
};

TAVRIN_TEST_MAIN(TestFileStamp)
#include "test_file_stamp.moc"
