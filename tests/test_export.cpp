// Export of one document without the web engine: the post-export prompt and
// the editor sub-window's PDF, HTML and clipboard exports.
#include "scripted_dialogs.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/dialogs.h"
#include "ui/export_prompt.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>

using namespace tavrin;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Runs a message box by pressing the button with this text.
std::function<int(QDialog&)> press(const QString& text) {
    return [text](QDialog& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->text() == text) {
                button->click();
                return dialog.result();
            }
        }
        QTest::qFail(qPrintable(QStringLiteral("no button ") + text), __FILE__, __LINE__);
        return 0;
    };
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(dir_.isValid()); }
    void cleanup() { set_url_opener_for_testing({}); }

    void prompt_opens_the_file_or_its_folder_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opened");
        QTest::newRow("Abrir") << QStringLiteral("Abrir") << QStringLiteral("salida/informe.pdf");
        QTest::newRow("Abrir carpeta")
            << QStringLiteral("Abrir carpeta") << QStringLiteral("salida");
        QTest::newRow("Cerrar") << QStringLiteral("Cerrar") << QString();
    }

    void prompt_opens_the_file_or_its_folder() {
        QFETCH(QString, button);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        const QString real = QDir(dir.path()).canonicalPath();
        write_bytes(real + QStringLiteral("/salida/informe.pdf"), "%PDF");
        // Through a symbolic link: the prompt shows and opens the real path.
        QVERIFY(QFile::link(real + QStringLiteral("/salida"), real + QStringLiteral("/enlace")));

        QList<QUrl> urls;
        set_url_opener_for_testing([&urls](const QUrl& url) { urls.append(url); });
        QString shown_text, shown_informative, shown_title;
        QMap<QString, QMessageBox::ButtonRole> roles;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ScriptedDialogs dialogs;
        dialogs.answer_dialog([&](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            shown_title = box.windowTitle();
            shown_text = box.text();
            shown_informative = box.informativeText();
            icon = box.icon();
            for (QAbstractButton* b : box.buttons()) {
                roles.insert(b->text(), box.buttonRole(b));
            }
            return press(button)(dialog);
        });
        QWidget parent;
        post_export_open(&parent, real + QStringLiteral("/enlace/informe.pdf"),
                         QStringLiteral("PDF generado"));

        QCOMPARE(shown_title, QStringLiteral("Tavrin"));
        QCOMPARE(shown_text, QStringLiteral("PDF generado"));
        QCOMPARE(shown_informative, real + QStringLiteral("/salida/informe.pdf"));
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(roles, (QMap<QString, QMessageBox::ButtonRole>{
                            {QStringLiteral("Abrir"), QMessageBox::AcceptRole},
                            {QStringLiteral("Abrir carpeta"), QMessageBox::ActionRole},
                            {QStringLiteral("Cerrar"), QMessageBox::RejectRole}}));
        if (opened.isEmpty()) {
            QVERIFY(urls.isEmpty());
        } else {
            QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(real + QLatin1Char('/') + opened)});
        }
    }

private:
    QTemporaryDir dir_;
};

TAVRIN_TEST_MAIN(TestExport)

#include "test_export.moc"
