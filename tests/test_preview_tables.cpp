// How the text preview's page cuts long tables into tables it can lay out in
// steps, and shows the longest ones as aligned text.
#include "services/markdown_renderer.h"
#include "services/preview_tables.h"
#include "test_main.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace tavrin;

namespace {

QString rows(int first, int count) {
    QString html;
    for (int i = first; i < first + count; ++i) {
        html += QStringLiteral("<tr>\n<td>%1</td>\n</tr>\n").arg(i);
    }
    return html;
}

// The page's tables, each as its body rows' first cells, in order.
QList<QStringList> table_cells(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    QList<QStringList> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        const auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr) {
            continue;
        }
        QStringList cells;
        for (int row = 0; row < table->rows(); ++row) {
            const QTextTableCell cell = table->cellAt(row, 0);
            cells << document.toPlainText()
                         .mid(cell.firstPosition(), cell.lastPosition() - cell.firstPosition())
                         .trimmed();
        }
        tables << cells;
    }
    return tables;
}

} // namespace

class TestPreviewTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cuts_long_tables_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("<thead>\n<tr>\n<th>n</th>\n</tr>\n</thead>\n");
        QTest::newRow("short table stays")
            << QStringLiteral("<p>a</p>\n<table>\n") + head + QStringLiteral("<tbody>\n") +
                   rows(0, 3) + QStringLiteral("</tbody>\n</table>\n")
            << QStringLiteral("<p>a</p>\n<table>\n") + head + QStringLiteral("<tbody>\n") +
                   rows(0, 3) + QStringLiteral("</tbody>\n</table>\n");
        QTest::newRow("long table in pieces, header in the first")
            << QStringLiteral("<table class=\"t\">\n") + head + QStringLiteral("<tbody>\n") +
                   rows(0, 7) + QStringLiteral("</tbody>\n</table>\n<p>b</p>")
            << QStringLiteral("<table class=\"t\">\n") + head + QStringLiteral("<tbody>\n") +
                   rows(0, 3) +
                   QStringLiteral("</tbody></table>\n<table class=\"t\"><tbody>\n") +
                   rows(3, 3) +
                   QStringLiteral("</tbody></table>\n<table class=\"t\"><tbody>\n") +
                   rows(6, 1) + QStringLiteral("</tbody>\n</table>\n<p>b</p>");
        QTest::newRow("rows without a body, tags in capitals")
            << QStringLiteral("<TABLE>") + rows(0, 4).toUpper() + QStringLiteral("</TABLE>")
            << QStringLiteral("<TABLE>") + rows(0, 3).toUpper() +
                   QStringLiteral("</table>\n<TABLE>\n") + rows(3, 1).toUpper() +
                   QStringLiteral("</TABLE>");
        const QString inner = QStringLiteral("<table>") + rows(0, 5) + QStringLiteral("</table>");
        QTest::newRow("a table inside a cell stays whole")
            << QStringLiteral("<table><tr><td>") + inner + QStringLiteral("</td></tr></table>")
            << QStringLiteral("<table><tr><td>") + inner + QStringLiteral("</td></tr></table>");
        QTest::newRow("tags in a comment and in text are not tables")
            << QStringLiteral("<!-- <table>") + rows(0, 5) +
                   QStringLiteral("--><p>&lt;table&gt;&lt;tr&gt;</p><trx><tr-x>")
            << QStringLiteral("<!-- <table>") + rows(0, 5) +
                   QStringLiteral("--><p>&lt;table&gt;&lt;tr&gt;</p><trx><tr-x>");
    }

    void cuts_long_tables() {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(split_long_tables(html, 3), expected);
    }

    // What the text view makes of the pieces: the rows in their order, none
    // lost, each table within the limit.
    void pieces_keep_every_row() {
        const QString html = QStringLiteral("<table>\n<thead>\n<tr>\n<th>n</th>\n</tr>\n</thead>\n"
                                            "<tbody>\n") +
                             rows(0, 1001) + QStringLiteral("</tbody>\n</table>\n");
        const QList<QStringList> tables = table_cells(split_long_tables(html, 500));
        QCOMPARE(tables.size(), 3);
        QStringList all;
        for (const QStringList& table : tables) {
            QVERIFY(table.size() <= 501);
            all += table;
        }
        QStringList expected{QStringLiteral("n")};
        for (int i = 0; i <= 1000; ++i) {
            expected << QString::number(i);
        }
        QCOMPARE(all, expected);
    }

    // A table as the renderer writes it, from Markdown, so that the markup
    // taken apart is the real one.
    void longest_tables_become_aligned_text_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("max_rows");
        QTest::addColumn<QString>("expected");
        const QString table = QStringLiteral(
            "| Nombre | Cantidad | Nota |\n|:--|--:|:-:|\n"
            "| *año* | 3 | a \\| b |\n| `x<y` | 12345 | ñ |\n| cafe\u0301 | 1 | 漢字 |\n");
        QTest::newRow("over the limit: padded by shown width, sides kept, markup dropped")
            << table << 2
            << QStringLiteral("<pre>| Nombre | Cantidad | Nota  |\n"
                              "|--------|----------|-------|\n"
                              "| año    |        3 | a | b |\n"
                              "| x&lt;y    |    12345 |   ñ   |\n"
                              "| cafe\u0301   |        1 | 漢字  |\n"
                              "</pre>\n");
        QTest::newRow("within the limit: stays a table") << table << 3 << QString();
    }

    void longest_tables_become_aligned_text() {
        QFETCH(QString, markdown);
        QFETCH(int, max_rows);
        QFETCH(QString, expected);
        MarkdownRenderer renderer;
        const QString page = page_body(renderer.render_html(
            QStringLiteral("Antes\n\n") + markdown + QStringLiteral("\nDespués\n")).html);
        const QString shown = long_tables_as_text(page, max_rows);
        if (expected.isEmpty()) {
            QCOMPARE(shown, page);
            return;
        }
        QVERIFY2(!shown.contains(QLatin1String("<table")), qPrintable(shown));
        QVERIFY2(shown.contains(expected), qPrintable(shown));
        QVERIFY(shown.contains(QLatin1String("<p>Antes</p>")));
        QVERIFY2(shown.contains(QStringLiteral("<p>Después</p>")), qPrintable(shown));
    }
};

TAVRIN_TEST_MAIN(TestPreviewTables)
#include "test_preview_tables.moc"
