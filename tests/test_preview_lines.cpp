// Source lines of the live preview's blocks: where each block starts, pages
// otherwise unchanged, and the editor's place that the preview follows.
#include "services/markdown/source_lines.h"
#include "services/markdown_renderer.h"
#include "services/preview_hold.h"
#include "services/preview_update.h"
#include "services/settings.h"
#include "test_main.h"
#include "ui/preferences_dialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>

#include <QRegularExpression>

#include <vector>

using namespace tavrin;

// Checks how rendered Markdown pages tell the preview which source line each block starts on. The
// rendering tests run a text through MarkdownRenderer, then read the marked tags from the HTML and
// the line numbers from the separate line map; both lists follow the page's order, so entry n of
// one belongs to entry n of the other. Further tests compare pages made for different uses,
// compute the editor's place from scroll bar values, and save the sync mode through the
// preferences dialog.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The start lines from a page's line map.
std::vector<int> map_lines(const QString& map) {
    std::vector<int> lines;
    const qsizetype open = map.indexOf(QLatin1Char('['));
    const qsizetype close = map.indexOf(QLatin1Char(']'));
    // Takes what stands between the first "[" and the first "]", so the line list must be the
    // map's first array and hold no nested one. An empty list gives an empty vector, and a part
    // that is no number becomes 0.
    for (const QString& part : map.mid(open + 1, close - open - 1).split(QLatin1Char(','),
                                                                         Qt::SkipEmptyParts)) {
        lines.push_back(part.toInt());
    }
    return lines;
}

// The tag names of the marked blocks, in the page's order.
QStringList marked_tags(const QString& page) {
    // The mark must end in a space or ">", so an attribute with a value or a longer name does not
    // match, and [^>]* keeps the match inside one tag.
    static const QRegularExpression tag(QStringLiteral("<([a-z0-9]+)[^>]* data-tavrin-line[ >]"));
    QStringList tags;
    for (const QRegularExpressionMatch& m : tag.globalMatch(page_body(page))) {
        tags.append(m.captured(1));
    }
    return tags;
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, so the two must be renamed together.
class TestPreviewLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocks_carry_their_start_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<std::vector<int>>("lines");
        QTest::newRow("heading, paragraph, setext heading")
            << QStringLiteral("# Uno\n\nPárrafo\nsigue\n\nDos\n---\n")
            << QStringList{"h1", "p", "h2"} << std::vector<int>{1, 3, 6};
        // Blocks that open on the same line repeat its number: the list, its first item and that
        // item's paragraph are all on 1, while the quote and its paragraph are on 4.
        QTest::newRow("nested list with a quote")
            << QStringLiteral("- a\n- b\n\n  > cita\n")
            << QStringList{"ul", "li", "p", "li", "p", "blockquote", "p"}
            << std::vector<int>{1, 1, 1, 2, 2, 4, 4};
        QTest::newRow("table rows and cells")
            << QStringLiteral("Texto\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")
            << QStringList{"p", "table", "tr", "th", "th", "tr", "td", "td"}
            << std::vector<int>{1, 3, 3, 3, 3, 5, 5, 5};
        QTest::newRow("code and a diagram after a heading with an id")
            << QStringLiteral("## Título {#mio}\n\n```c\nint x;\n```\n\n```mermaid\ngraph TD\n  A-->B\n```\n")
            << QStringList{"h2", "pre", "pre"} << std::vector<int>{1, 3, 7};
        QTest::newRow("raw HTML carries no mark")
            << QStringLiteral("<div data-sourcepos=\"propio\">x</div>\n\nFin\n")
            << QStringList{"p"} << std::vector<int>{3};
    }

    void blocks_carry_their_start_lines() {
        QFETCH(QString, text);
        QFETCH(QStringList, tags);
        QFETCH(std::vector<int>, lines);
        MarkdownRenderer renderer;
        const RenderResult result =
            renderer.render_html(text, QString(), PageUse::live_preview_with_lines);
        QCOMPARE(marked_tags(result.html), tags);
        QCOMPARE(map_lines(result.line_map), lines);
        // The count includes the empty line after a final newline: the first row's text has 7
        // newlines, so its map must end with a count of 8.
        QVERIFY(result.line_map.endsWith(
            QStringLiteral("\"count\":%1}").arg(text.count(QLatin1Char('\n')) + 1)));
    }

    // The marks are all that the lines add: without them the page is the
    // live preview's, and exported pages never carry them.
    void pages_are_otherwise_unchanged_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("everything") << QStringLiteral(
            "# Título {#t .c}\n\nTexto con *énfasis*, `código` y $a^2$.\n\n$$\nx\n$$\n\n"
            "- [ ] tarea\n- b\n  1. c\n\n> cita\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n"
            "```mermaid\ngraph TD\n  A-->B\n```\n\nTérmino\n: definición\n\nNota[^1].\n\n"
            "[^1]: Pie.\n\n<div markdown=\"1\">\n**dentro**\n</div>\n\n*[HTML]: Hyper\n\nHTML\n");
        QTest::newRow("only a paragraph") << QStringLiteral("Hola");
    }

    void pages_are_otherwise_unchanged() {
        QFETCH(QString, text);
        MarkdownRenderer renderer;
        const QString live = renderer.render_html(text, QString(), PageUse::live_preview).html;
        const QString with_lines =
            renderer.render_html(text, QString(), PageUse::live_preview_with_lines).html;
        // Without this check the next comparison would also pass if no block had been marked at
        // all.
        QVERIFY(with_lines.contains(QLatin1String(" data-tavrin-line")));
        // remove() edits the string in place, hence the copy.
        QCOMPARE(QString(with_lines).remove(QStringLiteral(" data-tavrin-line")), live);
        const QString exported = renderer.render_html(text).html;
        QVERIFY(!exported.contains(QLatin1String("data-tavrin-line")));
        QVERIFY(!exported.contains(QLatin1String("data-sourcepos")));
        QCOMPARE(page_body(exported), page_body(live));
    }

    // A line added near the top shifts every later block's line, but only
    // the map says so: the blocks' markup stays, for the update to keep them.
    void shifted_lines_leave_the_blocks_alone() {
        QString text;
        for (int i = 0; i < 20; ++i) {
            text += QStringLiteral("## Sección %1\n\nTexto %1.\n\n").arg(i);
        }
        MarkdownRenderer renderer;
        const RenderResult before =
            renderer.render_html(text, QString(), PageUse::live_preview_with_lines);
        const RenderResult after = renderer.render_html(
            QStringLiteral("Nueva línea\n\n") + text, QString(), PageUse::live_preview_with_lines);
        // The new paragraph stands in front, so the whole old body must reappear unchanged as the
        // end of the new one.
        QVERIFY(page_body(after.html).endsWith(page_body(before.html)));
        QCOMPARE(map_lines(after.line_map).back(), map_lines(before.line_map).back() + 2);
        const auto next = preview_page(after.html, after.line_map);
        // The update has to carry the new map, since the unchanged markup cannot tell the page
        // about the shifted lines.
        QVERIFY(in_place_update_script(*preview_page(before.html), *next, 2)
                    .contains(after.line_map));
    }

    void editor_place_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("by_lines");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("line");
        // The ratio is value / maximum, here 50 / 200 = 0.25. A line is expected only in this row;
        // syncing by ratio or standing at either end gives 0.
        QTest::newRow("by lines in the middle") << 50 << 200 << true << 0.25 << 12.5;
        QTest::newRow("by ratio") << 50 << 200 << false << 0.25 << 0.0;
        QTest::newRow("at the top: the page's top") << 0 << 200 << true << 0.0 << 0.0;
        QTest::newRow("at the end: the page's end") << 200 << 200 << true << 1.0 << 0.0;
        // With a maximum of 0 there is nothing to scroll, and the ratio must come out as 0 rather
        // than from a division by zero.
        QTest::newRow("a text that fits") << 0 << 0 << true << 0.0 << 0.0;
    }

    void editor_place() {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(bool, by_lines);
        QFETCH(double, ratio);
        QFETCH(double, line);
        // The namespace is spelled out because inside the class the plain name finds this test
        // slot, which hides the function. The top line is 12.5 in every row, so an expected 0
        // shows that it was dropped.
        const EditorPlace place = tavrin::editor_place(value, maximum, 12.5, by_lines);
        QCOMPARE(place.ratio, ratio);
        QCOMPARE(place.line, line);
    }

    // Lines unless the user chose the ratio; the choice is kept by "Guardar".
    void preferences_keep_the_way_to_sync_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("chosen");
        // The chosen entry differs from the one shown in both rows, so saving has to change the
        // mode for the test to pass.
        QTest::newRow("nothing stored: lines")
            << QString() << QStringLiteral("líneas del documento") << QStringLiteral("proporción");
        QTest::newRow("ratio stored")
            << QStringLiteral("ratio") << QStringLiteral("proporción")
            << QStringLiteral("líneas del documento");
    }

    void preferences_keep_the_way_to_sync() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, chosen);
        // Settings outlive a row, so the mode saved by the previous one would otherwise still be
        // there for the row that expects nothing stored.
        QSettings().clear();
        if (!stored.isEmpty()) {
            SettingsService().save_scroll_sync_mode(stored);
        }
        PreferencesDialog dialog;
        QCOMPARE(dialog.scroll_sync_mode()->currentText(), shown);
        dialog.scroll_sync_mode()->setCurrentText(chosen);
        dialog.btn_save()->click();
        // Reads through a new SettingsService, so the value comes from what the button saved and
        // not from the dialog's state. The box shows Spanish labels, while the stored values are
        // "ratio" and "lines".
        QCOMPARE(SettingsService().load_scroll_sync_mode(),
                 chosen == QStringLiteral("proporción") ? QStringLiteral("ratio")
                                                       : QStringLiteral("lines"));
    }
};

TAVRIN_TEST_MAIN(TestPreviewLines)
#include "test_preview_lines.moc"
