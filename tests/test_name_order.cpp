// The order of names in the workspace tree.
#include "services/name_order.h"
#include "test_main.h"

#include <QLocale>

#include <algorithm>

using namespace tavrin;

// Sorts short lists of names with NameOrder::before under several locales and compares the result
// with the expected order. A data row gives the locale, the unsorted names and the sorted ones.
// The comparator in collation_order() derives the folder flag from the trailing slash and passes
// the name with the slash still on it.
class TestNameOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tree's order; a trailing "/" marks a folder.
    void collation_order_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        const QLocale spanish(QLocale::Spanish, QLocale::Spain);
        QTest::newRow("accented initial among its letter")
            << spanish << QStringList{"Tareas.md", "Índice.md", "indice2.md", "Zeta.md"}
            << QStringList{"Índice.md", "indice2.md", "Tareas.md", "Zeta.md"};
        QTest::newRow("C locale sorts as Spanish")
            << QLocale::c() << QStringList{"Tareas.md", "ñu.md", "Índice.md", "nube.md", "oso.md"}
            << QStringList{"Índice.md", "nube.md", "ñu.md", "oso.md", "Tareas.md"};
        // English treats ñ as an accented n, so "ñu." is compared with "nub" and the dot wins;
        // Spanish has ñ as a letter of its own after n.
        QTest::newRow("another locale's own rules")
            << QLocale(QLocale::English, QLocale::UnitedStates)
            << QStringList{"oso.md", "nube.md", "ñu.md"}
            << QStringList{"ñu.md", "nube.md", "oso.md"};
        QTest::newRow("numbers by value, case ignored")
            << spanish << QStringList{"nota10.md", "Nota9.md", "nota1.md"}
            << QStringList{"nota1.md", "Nota9.md", "nota10.md"};
        QTest::newRow("folders first")
            << spanish << QStringList{"a.md", "zeta/", "Ábaco/"}
            << QStringList{"Ábaco/", "zeta/", "a.md"};
        // std::sort keeps no order among equal elements, so before() must break this tie itself.
        QTest::newRow("names equal but for case in a fixed order")
            << spanish << QStringList{"a.md", "A.md"} << QStringList{"A.md", "a.md"};
    }

    void collation_order() {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        const NameOrder order(locale);
        std::sort(names.begin(), names.end(), [&order](const QString& a, const QString& b) {
            return order.before(a, a.endsWith(QLatin1Char('/')), b, b.endsWith(QLatin1Char('/')));
        });
        QCOMPARE(names, sorted);
    }
};

TAVRIN_TEST_MAIN(TestNameOrder)
#include "test_name_order.moc"
