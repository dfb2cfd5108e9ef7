// Joining PDF files into one: pages in order, named destinations carried
// over to the right pages, and input that cannot be joined refused. The
// joined files are read back with poppler's tools, which say when a file is
// damaged.
#include "services/pdf_join.h"
#include "test_files.h"
#include "test_main.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::write_bytes;

namespace {

// A small PDF as a writer without a page-tree trick would make it, except
// that the media box and resources sit on the page tree's root, so the pages
// inherit them: one line of text per page and named places on its pages.
struct TinyDocument {
    QStringList pages;
    QList<QPair<QByteArray, int>> places; // name, 0-based page
};

} // namespace

Q_DECLARE_METATYPE(TinyDocument)

namespace {

QByteArray tiny_pdf(const TinyDocument& document) {
    const int n = static_cast<int>(document.pages.size());
    const int dests = 5 + 2 * n;
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < n; ++i) {
        kids += QByteArray::number(5 + 2 * i) + " 0 R ";
    }
    objects << "<</Type /Catalog /Pages 2 0 R" +
                   (document.places.isEmpty() ? QByteArray()
                                              : " /Dests " + QByteArray::number(dests) + " 0 R") +
                   ">>";
    objects << "<</Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) +
                   " /MediaBox [0 0 300 200] /Resources <</Font <</F1 3 0 R>>>>>>";
    objects << "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>";
    objects << "<</Title (uno \\(dos\\) 7 0 R)>>";
    for (int i = 0; i < n; ++i) {
        const QByteArray text =
            "BT /F1 14 Tf 20 100 Td (" + document.pages[i].toLatin1() + ") Tj ET";
        objects << "<</Type /Page /Parent 2 0 R /Contents " + QByteArray::number(6 + 2 * i) +
                       " 0 R>>";
        objects << "<</Length " + QByteArray::number(text.size()) + ">>\nstream\n" + text +
                       "\nendstream";
    }
    if (!document.places.isEmpty()) {
        QByteArray places = "<<";
        for (const auto& [name, page] : document.places) {
            places += "/" + name + " [" + QByteArray::number(5 + 2 * page) + " 0 R /XYZ 0 200 0]\n";
        }
        objects << places + ">>";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<</Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Info 4 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of Qt's own writer: stream lengths as objects of their own, an
// embedded font, pages under the tree's root.
QByteArray qt_pdf(const QStringList& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.newPage();
            }
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
            painter.drawText(QPointF(200, 400), pages[i]);
        }
    }
    return bytes;
}

struct Read {
    QString out;
    QString err;
};

Read run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return {{}, QStringLiteral("did not finish")};
    }
    return {QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Each page's text, trimmed, in order.
QStringList page_texts(const QString& path) {
    const Read text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QStringList pages = text.out.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    for (QString& page : pages) {
        page = page.simplified();
    }
    return pages;
}

// "name@page" for every named destination, 1-based pages, sorted.
QStringList places(const QString& path) {
    static const QRegularExpression line(QStringLiteral(R"re(^\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$)re"));
    QStringList found;
    for (const QString& row : run(QStringLiteral("pdfinfo"), {QStringLiteral("-dests"), path})
                                  .out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(row);
        if (match.hasMatch()) {
            found << match.captured(2) + QLatin1Char('@') + match.captured(1);
        }
    }
    found.sort();
    return found;
}

} // namespace

class TestPdfJoin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pages_and_places_data() {
        QTest::addColumn<QList<TinyDocument>>("documents");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("places");

        QTest::newRow("one document") << QList<TinyDocument>{{{"Uno", "Dos"}, {{"a", 1}}}}
                                      << QStringList{"Uno", "Dos"} << QStringList{"a@2"};
        QTest::newRow("three documents keep their order")
            << QList<TinyDocument>{{{"A1", "A2"}, {}}, {{"B1"}, {}}, {{"C1", "C2"}, {}}}
            << QStringList{"A1", "A2", "B1", "C1", "C2"} << QStringList{};
        QTest::newRow("places of later documents move with their pages")
            << QList<TinyDocument>{{{"A1", "A2"}, {{"a", 0}}},
                                   {{"B1", "B2"}, {{"b", 1}}},
                                   {{"C1"}, {{"c", 0}}}}
            << QStringList{"A1", "A2", "B1", "B2", "C1"} << QStringList{"a@1", "b@4", "c@5"};
        QTest::newRow("a name given twice keeps its first place")
            << QList<TinyDocument>{{{"A1", "A2"}, {{"x", 1}}}, {{"B1"}, {{"x", 0}, {"y", 0}}}}
            << QStringList{"A1", "A2", "B1"} << QStringList{"x@2", "y@3"};
    }

    void pages_and_places() {
        QFETCH(QList<TinyDocument>, documents);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, places);
        QList<QByteArray> pdfs;
        for (const TinyDocument& document : documents) {
            pdfs << tiny_pdf(document);
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("joined.pdf"));
        write_bytes(path, join_pdf_documents(pdfs));

        const Read info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.err.isEmpty(), qPrintable(info.err));
        QVERIFY2(info.out.contains(
                     QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(texts.size()))),
                 qPrintable(info.out));
        // The information of the first document, with a string that only
        // looks like a reference.
        QVERIFY2(
            info.out.contains(QRegularExpression(QStringLiteral("Title:\\s+uno \\(dos\\) 7 0 R"))),
            qPrintable(info.out));
        QCOMPARE(page_texts(path), texts);
        QCOMPARE(::places(path), places);
    }

    // Qt's writer keeps stream lengths in objects of their own and embeds
    // its fonts; the joined file still reads cleanly.
    void documents_of_other_writers() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("joined.pdf"));
        write_bytes(path,
                    join_pdf_documents(
                        {qt_pdf({QStringLiteral("Primera"), QStringLiteral("Segunda")}),
                         tiny_pdf({{"Tercera"}, {{"t", 0}}}), qt_pdf({QStringLiteral("Cuarta")})}));
        const Read info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.err.isEmpty(), qPrintable(info.err));
        QCOMPARE(page_texts(path), (QStringList{"Primera", "Segunda", "Tercera", "Cuarta"}));
        QCOMPARE(places(path), QStringList{"t@3"});
        const Read fonts = run(QStringLiteral("pdffonts"), {path});
        QVERIFY2(fonts.err.isEmpty(), qPrintable(fonts.err));
        QCOMPARE(fonts.out.count(QStringLiteral("DejaVuSans")), 2);
    }

    void unreadable_input_is_refused_data() {
        QTest::addColumn<QByteArray>("document");
        const QByteArray good = tiny_pdf({{"Uno"}, {}});
        QTest::newRow("not a PDF") << QByteArray("hola\n");
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QByteArray stream_xref = good;
        const QByteArray table_at = "startxref\n" + QByteArray::number(good.indexOf("xref\n0 "));
        stream_xref.replace(table_at, QByteArray("startxref\n9"));
        QTest::newRow("cross references in a stream") << stream_xref;
        QByteArray encrypted = good;
        encrypted.replace("/Root 1 0 R", "/Root 1 0 R /Encrypt 3 0 R");
        QTest::newRow("encrypted") << encrypted;
        QByteArray moved = good;
        moved.replace("1 0 obj", "9 0 obj");
        QTest::newRow("object not where the table says") << moved;
    }

    void unreadable_input_is_refused() {
        QFETCH(QByteArray, document);
        QVERIFY_THROWS_EXCEPTION(PdfJoinError,
                                 join_pdf_documents({tiny_pdf({{"Uno"}, {}}), document}));
    }
};

TAVRIN_TEST_MAIN(TestPdfJoin)
#include "test_pdf_join.moc"
