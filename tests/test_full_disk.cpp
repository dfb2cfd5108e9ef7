// A really full disk: a small tmpfs, filled by the very write that saves.
// Mounting needs root (CI runs the tests as root); otherwise the tests skip.
#include "scripted_dialogs.h"
#include "services/search_in_files.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTextEdit>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace tavrin;
using testing::read_bytes;
using testing::ScriptedDialogs;
using testing::write_bytes;

namespace {

constexpr int disk_kb = 256;

// A tmpfs of a few hundred KB for the life of the object, unmounted however
// the test leaves.
class SmallDisk {
public:
    SmallDisk() : path_(testing::test_root() + QStringLiteral("/disco")) {
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(disk_kb) + "k";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~SmallDisk() {
        if (error_.isEmpty()) {
            const QByteArray native = QFile::encodeName(path_);
            if (::umount2(native.constData(), 0) != 0) {
                ::umount2(native.constData(), MNT_DETACH);
            }
        }
        QDir().rmdir(path_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty once mounted.
    const QString& error() const { return error_; }
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    QStringList entries() const {
        return QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name);
    }
    qint64 free_bytes() const {
        QStorageInfo info(path_);
        info.refresh();
        return info.bytesAvailable();
    }

private:
    QString path_;
    QString error_;
};

#define MOUNT_SMALL_DISK(disk)                                                                     \
    SmallDisk disk;                                                                                \
    if (!disk.error().isEmpty()) {                                                                 \
        QSKIP(qPrintable(QStringLiteral("could not mount a small tmpfs (%1): the full-disk "      \
                                        "trials are skipped")                                      \
                             .arg(disk.error())));                                                 \
    }

// Puts the text in as typing would, so that the document is modified.
void type_over(EditorSubWindow& window, const QString& text) {
    window.editor()->selectAll();
    window.editor()->insertPlainText(text);
}

QString text_of_size(qint64 bytes, QChar letter) {
    QString line = QString(79, letter) + QLatin1Char('\n');
    return line.repeated(bytes / 80 + 1);
}

void expect_save_error(const ScriptedDialogs& dialogs, const QString& path) {
    QCOMPARE(dialogs.asked().size(), 1 + (dialogs.asked().first().kind == QLatin1String("file")));
    const ScriptedDialogs::Asked& asked = dialogs.asked().last();
    QCOMPARE(asked.kind, QStringLiteral("critical"));
    QCOMPARE(asked.title, QStringLiteral("Tavrin"));
    QVERIFY2(asked.text.startsWith(QStringLiteral("No se pudo guardar:\n%1\n\n").arg(path)),
             qPrintable(asked.text));
    QVERIFY(asked.text.size() > QStringLiteral("No se pudo guardar:\n%1\n\n").arg(path).size());
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0) {
            QSKIP("not root: mounting the small tmpfs needs root, so the full-disk trials are "
                  "skipped");
        }
    }

    // The old file stays byte for byte, the error box comes through the
    // dialog seam, and the editor keeps the text, modified.
    void save_past_the_free_space() {
        MOUNT_SMALL_DISK(disk);
        const QString path = disk.file(QStringLiteral("notas.md"));
        const QByteArray old = text_of_size(20 * 1024, QLatin1Char('a')).toUtf8();
        write_bytes(path, old);
        EditorSubWindow window(path);
        const QString grown = text_of_size(disk.free_bytes() + 64 * 1024, QLatin1Char('b'));
        type_over(window, grown);
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        window.save();
        expect_save_error(dialogs, path);
        QCOMPARE(read_bytes(path), old);
        QVERIFY(window.is_modified());
        QCOMPARE(window.editor()->toPlainText(), grown);
        // The backup is made only once the new text is on the disk, so a
        // save that did not fit leaves none; nor any temporary file.
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("notas.md")});
    }

    void save_as_past_the_free_space() {
        MOUNT_SMALL_DISK(disk);
        const QString path = disk.file(QStringLiteral("notas.md"));
        const QString target = disk.file(QStringLiteral("copia.md"));
        write_bytes(path, "viejo\n");
        EditorSubWindow window(path);
        const QString grown = text_of_size(disk.free_bytes() + 64 * 1024, QLatin1Char('c'));
        type_over(window, grown);
        ScriptedDialogs dialogs;
        dialogs.answer_file(target).answer(QMessageBox::Ok);
        window.save_as();
        expect_save_error(dialogs, target);
        QCOMPARE(read_bytes(path), QByteArray("viejo\n"));
        // The document still belongs to the file that holds its old text.
        QCOMPARE(window.file_path(), path);
        QVERIFY(window.is_modified());
        QCOMPARE(window.editor()->toPlainText(), grown);
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("notas.md")});
    }

    // With no room for the backup the save goes on and says so: the earlier
    // backup stays whole and the new text is written.
    void backup_past_the_free_space() {
        MOUNT_SMALL_DISK(disk);
        const QString path = disk.file(QStringLiteral("notas.md"));
        const QByteArray old = text_of_size(100 * 1024, QLatin1Char('d')).toUtf8();
        write_bytes(path, old);
        write_bytes(path + QStringLiteral(".bak"), "copia anterior\n");
        // Leave room for the short new text but not for a copy of the old one.
        write_bytes(disk.file(QStringLiteral("relleno")),
                    QByteArray(disk.free_bytes() - 40 * 1024, 'r'));
        QVERIFY(disk.free_bytes() < old.size());
        EditorSubWindow window(path);
        type_over(window, QStringLiteral("nuevo\n"));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        window.save();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked().first().kind, QStringLiteral("warning"));
        QVERIFY2(dialogs.asked().first().text.startsWith(
                     QStringLiteral("Se guardó el documento, pero no se pudo crear la copia de "
                                    "seguridad:\n%1.bak\n\n")
                         .arg(path)),
                 qPrintable(dialogs.asked().first().text));
        QVERIFY(!window.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("nuevo\n"));
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("copia anterior\n"));
        QCOMPARE(disk.entries(), (QStringList{QStringLiteral("notas.md"), QStringLiteral("notas.md.bak"),
                                              QStringLiteral("relleno")}));
    }

    // A file whose replacement does not fit is left byte for byte and not
    // counted; a file that fits is still rewritten.
    void replace_in_files_past_the_free_space() {
        MOUNT_SMALL_DISK(disk);
        const QString big = disk.file(QStringLiteral("a.md"));
        const QString small = disk.file(QStringLiteral("b.md"));
        const QByteArray old = QByteArray("x y\n").repeated(16 * 1024);
        write_bytes(big, old);
        write_bytes(small, "x\n");
        const QString replacement(64, QLatin1Char('z'));
        ReplaceWorker worker(disk.path(), QStringLiteral("x"), replacement, true, false);
        QSignalSpy finished(&worker, &ReplaceWorker::finished);
        worker.run();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toInt(), 1);
        QCOMPARE(finished.first().at(1).toInt(), 1);
        QCOMPARE(read_bytes(big), old);
        QCOMPARE(read_bytes(small), replacement.toUtf8() + "\n");
        QCOMPARE(disk.entries(), (QStringList{QStringLiteral("a.md"), QStringLiteral("b.md")}));
    }
};

TAVRIN_TEST_MAIN(TestFullDisk)
#include "test_full_disk.moc"
