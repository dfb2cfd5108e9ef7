// The application theme: the two looks, the names that choose them and the
// ground of the document area.
#include "services/theme.h"

#include "test_main.h"
#include "window_helpers.h"

#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

using namespace tavrin;
using tavrin::testing::app;

namespace {

// Checks that apply_theme switches the whole application between a dark look and the plain Fusion
// one. A look consists of the palette, the style sheet and the base style, all held by the one
// application object that the tests share, so init() puts the light look back before each test
// function and row. The helpers here give the reference values: the palette Fusion has by itself,
// and the name of the style beneath the sheet.
QPalette fusion_palette() {
    // QStyleFactory::create leaves the style to its caller; the palette is returned by value and
    // outlives it.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// The style under the style sheet, which wraps it while a sheet is set.
QString base_style_name() {
    const QString sheet = app().styleSheet();
    // With a sheet set, the application's style is a wrapper, so the sheet is taken off while the
    // name is read and put back afterwards for the caller's later checks.
    app().setStyleSheet(QString());
    const QString name = QApplication::style()->name().toLower();
    app().setStyleSheet(sheet);
    return name;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { apply_theme(app(), QString()); }

    void dark_palette_roles() {
        apply_theme(app(), QStringLiteral("dark"));
        const QPalette palette = QApplication::palette();
        struct Role {
            QPalette::ColorRole role;
            QColor colour;
        };
        const Role roles[] = {
            {QPalette::Window, QColor(37, 37, 38)},
            {QPalette::WindowText, QColor(230, 230, 230)},
            {QPalette::Base, QColor(30, 30, 30)},
            {QPalette::AlternateBase, QColor(45, 45, 45)},
            {QPalette::ToolTipBase, QColor(30, 30, 30)},
            {QPalette::ToolTipText, QColor(230, 230, 230)},
            {QPalette::Text, QColor(230, 230, 230)},
            {QPalette::Button, QColor(45, 45, 48)},
            {QPalette::ButtonText, QColor(230, 230, 230)},
            {QPalette::BrightText, QColor(255, 0, 0)},
            {QPalette::Link, QColor(0, 120, 215)},
            {QPalette::Highlight, QColor(0, 120, 215)},
            {QPalette::HighlightedText, QColor(255, 255, 255)},
        };
        const QColor disabled_grey(140, 140, 140);
        const QList<QPalette::ColorRole> greyed_when_disabled = {
            QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
        for (const Role& r : roles) {
            // A palette keeps a colour per group, so all three are checked. Text, for example, is
            // 230 in Active and Inactive but 140 in Disabled, while Base stays at 30 in all of
            // them.
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                const QColor expected = group == QPalette::Disabled &&
                                                greyed_when_disabled.contains(r.role)
                                            ? disabled_grey
                                            : r.colour;
                // QVERIFY2 lets the failure name the role and the group, which a plain comparison
                // inside the loop would not show.
                QVERIFY2(palette.color(group, r.role) == expected,
                         qPrintable(QStringLiteral("role %1 group %2").arg(r.role).arg(group)));
            }
        }
        QCOMPARE(app().styleSheet(), dark_style_sheet);
        QCOMPARE(base_style_name(), QStringLiteral("fusion"));
    }

    // The name is matched without regard to case but is not trimmed, and every other value in the
    // table, null included, gives the light look.
    void theme_names_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QStringLiteral("dark") << true;
        QTest::newRow("DARK") << QStringLiteral("DARK") << true;
        QTest::newRow("Dark") << QStringLiteral("Dark") << true;
        QTest::newRow("light") << QStringLiteral("light") << false;
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("unknown") << QStringLiteral("solarized") << false;
        QTest::newRow("dark with space") << QStringLiteral(" dark") << false;
    }

    void theme_names() {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        QCOMPARE(is_dark_theme(theme), dark);
        // The light look has no background of its own for the document area, so the optional is
        // empty there.
        QCOMPARE(document_area_background(theme).has_value(), dark);
        apply_theme(app(), theme);
        // Compares two booleans, so one line covers both looks: the dark window colour has to be
        // there for a dark name and absent otherwise.
        QCOMPARE(QApplication::palette().color(QPalette::Window) == QColor(37, 37, 38), dark);
        QCOMPARE(app().styleSheet().isEmpty(), !dark);
        QCOMPARE(base_style_name(), QStringLiteral("fusion"));
    }

    // Applying the dark look over itself must not build on the previous palette or append to the
    // sheet.
    void twice_is_once() {
        apply_theme(app(), QStringLiteral("dark"));
        const QPalette once = QApplication::palette();
        apply_theme(app(), QStringLiteral("dark"));
        QCOMPARE(QApplication::palette(), once);
        QCOMPARE(app().styleSheet(), dark_style_sheet);
    }

    void dark_then_light_leaves_no_trace() {
        apply_theme(app(), QStringLiteral("dark"));
        apply_theme(app(), QStringLiteral("light"));
        QVERIFY(app().styleSheet().isEmpty());
        // The whole palette is compared, so a single role left over from the dark look fails here.
        QCOMPARE(QApplication::palette(), fusion_palette());
        // Menus and tool tips are drawn by the style again, not the sheet.
        QMenu menu;
        // A widget gets its final palette when it is polished, which normally happens on showing;
        // this forces it without opening the menu.
        menu.ensurePolished();
        QCOMPARE(menu.palette().color(QPalette::Window), fusion_palette().color(QPalette::Window));
    }
};

TAVRIN_TEST_MAIN(TestTheme)
#include "test_theme.moc"
