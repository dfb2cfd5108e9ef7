// The dialogs about the workspace folder: choosing it and opening the last one again.
#include "scripted_dialogs.h"
#include "test_main.h"
#include "ui/workspace/folder_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::ScriptedDialogs;

class TestFolderDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

private Q_SLOTS:
    // The folder the last run had is opened again only while it is there;
    // otherwise the user hears why not, and nothing is opened.
    void last_workspace_data() {
        QTest::addColumn<QString>("stored");
        // The stored folder is made on the disk first.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("notice");
        QTest::newRow("none stored")
            << QString() << false << QStringLiteral("No hay ninguna carpeta previa guardada.");
        QTest::newRow("gone") << QStringLiteral("gone") << false
                              << QStringLiteral("La última carpeta ya no existe.");
        QTest::newRow("a file in its place")
            << QStringLiteral("file") << false << QStringLiteral("La última carpeta ya no existe.");
        QTest::newRow("still there") << QStringLiteral("kept") << true << QString();
    }

    void last_workspace() {
        QFETCH(QString, stored);
        QFETCH(bool, exists);
        QFETCH(QString, notice);
        std::optional<QString> last;
        if (!stored.isEmpty()) {
            last = temp_.filePath(stored);
            if (exists) {
                QVERIFY(QDir().mkpath(*last));
            } else if (stored == QStringLiteral("file")) {
                QFile file(*last);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        ScriptedDialogs dialogs;
        if (!notice.isEmpty()) {
            dialogs.answer(QMessageBox::Ok);
        }
        const std::optional<QString> opened = last_workspace_or_notice(nullptr, last);
        QCOMPARE(opened, exists ? last : std::nullopt);
        if (!notice.isEmpty()) {
            QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("information"));
            QCOMPARE(dialogs.asked()[0].text, notice);
        }
    }

    void choosing_a_folder() {
        ScriptedDialogs dialogs;
        dialogs.answer_file(temp_.path());
        dialogs.answer_file(QString());
        QCOMPARE(ask_workspace_folder(nullptr), std::optional<QString>(temp_.path()));
        // Cancelled: nothing to open.
        QCOMPARE(ask_workspace_folder(nullptr), std::nullopt);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("file"));
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Selecciona un directorio"));
    }
};

TAVRIN_TEST_MAIN(TestFolderDialogs)
#include "test_folder_dialogs.moc"
