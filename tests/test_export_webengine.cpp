// PDFs printed by the web engine: the print job on its own, and the document
// export of the editor sub-window with the web engine in the process.
#include "test_files.h"
#include "test_main.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

namespace {

// The first page of a run starts Qt WebEngine's helper process, which takes a
// while on a busy machine; every wait ends as soon as its condition holds.
constexpr int print_ms = 120000;

QString pdf_text(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList part_files(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

QString small_page(const QString& text) {
    return QStringLiteral("<!doctype html><html><body><h1>") + text +
           QStringLiteral("</h1></body></html>");
}

// A job with a spy on its one report.
struct Started {
    QPointer<WebPdfJob> job;
    std::unique_ptr<QSignalSpy> finished;
};

Started start_job(const QString& html, const QString& folder, const QString& output,
                  QObject* parent) {
    Started started;
    started.job = WebPdfJob::start(html, QUrl::fromLocalFile(folder + QLatin1Char('/')), output,
                                   false, parent);
    if (started.job != nullptr) {
        started.finished = std::make_unique<QSignalSpy>(started.job.data(), &WebPdfJob::finished);
    }
    return started;
}

} // namespace

class TestExportWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(dir_.isValid());
        folder_ = dir_.path();
    }

    void job_prints_and_replaces_the_earlier_file() {
        const QString out = folder_ + QStringLiteral("/informe.pdf");
        write_bytes(out, "viejo");
        QObject owner;
        Started started = start_job(small_page(QStringLiteral("Informe")), folder_, out, &owner);
        QVERIFY(started.job != nullptr);
        QVERIFY(started.finished->wait(print_ms));
        QCOMPARE(started.finished->count(), 1);
        QCOMPARE(started.finished->first().at(0).value<WebPdfJob::Outcome>(),
                 WebPdfJob::Outcome::printed);
        QCOMPARE(started.finished->first().at(1).toString(), out);
        QVERIFY(read_bytes(out).startsWith("%PDF"));
        QVERIFY(pdf_text(out).contains(QStringLiteral("Informe")));
        QVERIFY(part_files(folder_).isEmpty());
        // The finished job goes by itself.
        QTRY_VERIFY(started.job == nullptr);
    }

    // Over the 2 MB that the engine takes as text.
    void job_prints_a_page_of_several_megabytes() {
        const QString out = folder_ + QStringLiteral("/grande.pdf");
        QString html = QStringLiteral("<!doctype html><html><body><h1>Inicio</h1><div hidden>");
        const QString filler = QStringLiteral("<p>relleno oculto con acentos: áéíóú ñ</p>\n");
        while (html.size() < 3 * 1024 * 1024) {
            html += filler;
        }
        html += QStringLiteral("</div><p>FinalDelDocumento</p></body></html>");
        QObject owner;
        Started started = start_job(html, folder_, out, &owner);
        QVERIFY(started.finished->wait(print_ms));
        QCOMPARE(started.finished->first().at(0).value<WebPdfJob::Outcome>(),
                 WebPdfJob::Outcome::printed);
        const QString text = pdf_text(out);
        QVERIFY(text.contains(QStringLiteral("Inicio")));
        QVERIFY(text.contains(QStringLiteral("FinalDelDocumento")));
    }

    void job_that_cannot_write_reports_once_and_leaves_nothing() {
        const QString blocker = folder_ + QStringLiteral("/bloqueo");
        write_bytes(blocker, "x");
        QObject owner;
        Started started = start_job(small_page(QStringLiteral("x")), folder_,
                                    blocker + QStringLiteral("/salida.pdf"), &owner);
        QVERIFY(started.finished->wait(print_ms));
        QCOMPARE(started.finished->first().at(0).value<WebPdfJob::Outcome>(),
                 WebPdfJob::Outcome::print_failed);
        QCOMPARE(read_bytes(blocker), QByteArray("x"));
        QVERIFY(part_files(folder_).isEmpty());
        QTRY_VERIFY(started.job == nullptr);
        QCOMPARE(started.finished->count(), 1);
    }

    // Two jobs at once each keep their page and report once; an abandoned
    // one reports nothing and leaves the earlier file as it was.
    void concurrent_and_abandoned_jobs() {
        const QString first = folder_ + QStringLiteral("/uno.pdf");
        const QString second = folder_ + QStringLiteral("/dos.pdf");
        const QString dropped = folder_ + QStringLiteral("/tres.pdf");
        write_bytes(dropped, "viejo");
        QObject owner;
        Started a = start_job(small_page(QStringLiteral("Uno")), folder_, first, &owner);
        Started b = start_job(small_page(QStringLiteral("Dos")), folder_, second, &owner);
        Started c = start_job(small_page(QStringLiteral("Tres")), folder_, dropped, &owner);
        c.job->abandon();
        QTRY_VERIFY_WITH_TIMEOUT(a.finished->count() == 1 && b.finished->count() == 1, print_ms);
        QTRY_VERIFY(a.job == nullptr && b.job == nullptr && c.job == nullptr);
        QCOMPARE(a.finished->count(), 1);
        QCOMPARE(b.finished->count(), 1);
        QCOMPARE(c.finished->count(), 0);
        QVERIFY(pdf_text(first).contains(QStringLiteral("Uno")));
        QVERIFY(pdf_text(second).contains(QStringLiteral("Dos")));
        QCOMPARE(read_bytes(dropped), QByteArray("viejo"));
        QVERIFY(part_files(folder_).isEmpty());
    }

    // A job destroyed with its owner mid-way leaves no temporary file.
    void job_dies_with_its_owner() {
        const QString out = folder_ + QStringLiteral("/cerrado.pdf");
        auto owner = std::make_unique<QObject>();
        Started started = start_job(small_page(QStringLiteral("x")), folder_, out, owner.get());
        QCOMPARE(part_files(folder_).size(), 1);
        owner.reset();
        QVERIFY(started.job == nullptr);
        QVERIFY(part_files(folder_).isEmpty());
        QVERIFY(!QFile::exists(out));
    }

private:
    QTemporaryDir dir_;
    QString folder_;
};

TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestExportWebEngine)

#include "test_export_webengine.moc"
