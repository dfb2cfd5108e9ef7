// When a new render of a document may go into the loaded preview page by a
// script instead of a full load, and what that script carries. What it does
// in the page is checked in the real engine (test_preview_webengine).
#include "services/markdown_renderer.h"
#include "services/preview_update.h"
#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace tavrin;

class TestPreviewUpdate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void can_update_in_place_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("in_place");
        MarkdownRenderer renderer;
        const QString page = renderer.render_html(QStringLiteral("# Uno\n\n$x$\n")).html;
        const QString edited = renderer.render_html(QStringLiteral("# Uno\n\n$x$ y *z*\n")).html;
        QTest::newRow("same document edited") << page << edited << true;
        QTest::newRow("same text again") << page << page << true;
        QTest::newRow("nothing loaded yet") << QString() << edited << false;
        QTest::newRow("theme changed")
            << page << renderer.render_html(QStringLiteral("# Uno\n"), QStringLiteral("dark")).html
            << false;
        // The cache was filled between two renders: other library URLs.
        QTest::newRow("asset URL changed")
            << page
            << QString(edited).replace(QStringLiteral("https://cdn.jsdelivr.net/npm/mermaid"),
                                       QStringLiteral("file:///datos/vendor/mermaid"))
            << false;
        QTest::newRow("raw script in the new body")
            << page << renderer.render_html(QStringLiteral("Hola\n\n<SCRIPT>x()</SCRIPT>\n")).html
            << false;
        QTest::newRow("raw script only in the shown body")
            << renderer.render_html(QStringLiteral("<script>x()</script>\n")).html << edited
            << true;
    }

    void can_update_in_place() {
        QFETCH(QString, shown);
        QFETCH(QString, next);
        QFETCH(bool, in_place);
        QCOMPARE(tavrin::can_update_in_place(shown, next), in_place);
    }

    // Both bodies go into the script whole, as data, whatever they hold; the
    // shown one stays out when the page kept its sources.
    void script_carries_the_bodies_and_the_serials() {
        MarkdownRenderer renderer;
        const QString shown = renderer.render_html(QStringLiteral("antes\n")).html;
        const QString next =
            renderer
                .render_html(QString::fromUtf8(
                    "Comillas \"dobles\" y 'simples', \\barra, "
                    "`</script>`, \u2028 separador, \t tab, \x01 control y \U0001F600\n"))
                .html;
        // The call's arguments follow the function's closing brace: the two
        // bodies, then the serial, the kept sources' serial and the line map.
        const auto arguments = [](const QString& script) {
            const qsizetype start = script.indexOf(QStringLiteral("})([")) + 3;
            const qsizetype end = script.lastIndexOf(QStringLiteral("],")) + 1;
            QJsonParseError error{};
            const QJsonDocument parsed =
                QJsonDocument::fromJson(script.mid(start, end - start).toUtf8(), &error);
            return std::make_pair(parsed.array(), script.mid(end + 1));
        };

        const auto [sent, sent_tail] = arguments(in_place_update_script(shown, next, 42));
        QCOMPARE(sent, (QJsonArray{page_body(shown), page_body(next)}));
        QCOMPARE(sent_tail, QStringLiteral("42,0,null);"));

        const auto [kept, kept_tail] =
            arguments(in_place_update_script(*preview_page(shown), *preview_page(next), 43, 42));
        QCOMPARE(kept, (QJsonArray{QJsonValue::Null, page_body(next)}));
        QCOMPARE(kept_tail, QStringLiteral("43,42,null);"));
    }

    // The preview keeps the page it shows, and its body for the next render,
    // for as long as it shows it: one copy of the text, held at its size.
    void a_preview_page_holds_one_copy_of_its_text() {
        MarkdownRenderer renderer;
        QString text;
        for (int i = 0; i < 2000; ++i) {
            // Letters of two bytes in UTF-8 make the decoded page shorter
            // than the room made for it.
            text += QStringLiteral("Párrafo %1 con *énfasis* y `código`.\n\n").arg(i);
        }
        const QString html = renderer.render_html(text).html;
        QVERIFY2(
            html.capacity() - html.size() < 64,
            qPrintable(
                QStringLiteral("%1 characters held for %2").arg(html.capacity()).arg(html.size())));

        const std::shared_ptr<const PreviewPage> page = preview_page(html);
        const QStringView body = page->body();
        QCOMPARE(body, page_body(html));
        QVERIFY(body.data() > page->html.constData() &&
                body.data() + body.size() < page->html.constData() + page->html.size());
        QVERIFY(preview_page(QStringLiteral("<p>sin cuerpo</p>"))->body().isEmpty());

        const QString shown = renderer.render_html(QStringLiteral("antes\n")).html;
        QCOMPARE(in_place_update_script(*preview_page(shown), *page, 7),
                 in_place_update_script(shown, html, 7));
    }
};

TAVRIN_TEST_MAIN(TestPreviewUpdate)

#include "test_preview_update.moc"
