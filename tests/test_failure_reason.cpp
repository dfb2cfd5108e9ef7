// Failure reasons: the everyday reasons a read, write or removal fails, in the program's own words.
#include "services/text_file.h"
#include "services/workspace_files.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::write_bytes;

class TestFailureReason : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The reasons a user meets every day come in the program's own words,
    // whatever the locale: the system's words are often English under a
    // Spanish interface, and Qt's own are English always.
    void failure_reasons_data() {
        QTest::addColumn<QString>("operation"); // read, write or remove
        QTest::addColumn<QString>("target");    // relative to a fresh folder
        QTest::addColumn<QString>("reason");
        const QString folder = QStringLiteral("La ruta es una carpeta, no un archivo");
        const QString missing = QStringLiteral("El archivo o su carpeta no existe");
        const QString long_name = QString(300, QLatin1Char('n')) + QStringLiteral(".md");
        QTest::newRow("reading a folder") << "read" << "carpeta" << folder;
        QTest::newRow("writing over a folder") << "write" << "carpeta" << folder;
        QTest::newRow("reading a missing file") << "read" << "no.md" << missing;
        QTest::newRow("writing into a missing folder") << "write" << "no/a.md" << missing;
        QTest::newRow("removing a missing file") << "remove" << "no.md" << missing;
        QTest::newRow("writing a name too long")
            << "write" << long_name << QStringLiteral("El nombre del archivo es demasiado largo");
        QTest::newRow("writing under a file")
            << "write" << "archivo.md/a.md" << QStringLiteral("Una parte de la ruta no es una carpeta");
        QTest::newRow("reading without permission")
            << "read" << "privado.md" << QStringLiteral("No hay permiso para acceder a esa ruta");
    }

    void failure_reasons() {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta")));
        write_bytes(dir.filePath(QStringLiteral("archivo.md")), "x");
        write_bytes(dir.filePath(QStringLiteral("privado.md")), "x");
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("privado.md")), {}));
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
            QFAIL("the operation succeeded");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()), reason);
        }
    }
};

TAVRIN_TEST_MAIN(TestFailureReason)
#include "test_failure_reason.moc"
