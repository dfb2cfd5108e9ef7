// Replays through the fuzz targets' own checks the inputs that seed them and
// every input that once broke one of them.
#include "fuzz_checks.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>

using namespace tavrin;

namespace {

using Check = QString (*)(QByteArrayView);

// The name labels the test rows and is also the subfolder looked up under both input folders, so
// renaming a target means moving its inputs too.
struct Target {
    const char* name;
    Check check;
};

const Target targets[] = {
    {"utf8", fuzz::check_decoder},
    {"line_styler", fuzz::check_line_styler},
    {"search", fuzz::check_search},
};

} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replay_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        for (int t = 0; t < int(std::size(targets)); ++t) {
            const QString name = QLatin1String(targets[t].name);
            int found = 0;
            for (const char* folder : {TAVRIN_FUZZ_SEEDS, TAVRIN_FUZZ_REGRESSIONS}) {
                const QDir dir(QString::fromUtf8(folder) + QLatin1Char('/') + name);
                for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
                    QTest::addRow("%s/%s", targets[t].name, qPrintable(file))
                        << t << dir.filePath(file);
                    ++found;
                }
            }
            // A missing or empty folder lists no files, so without this count a target could lose
            // its inputs unnoticed. One input in either folder is enough.
            QVERIFY2(found > 0, qPrintable(QStringLiteral("no inputs for ") + name));
        }
    }

    void replay() {
        QFETCH(int, target);
        QFETCH(QString, path);
        const QByteArray bytes = testing::read_bytes(path);
        // A check answers with an empty string when it finds nothing wrong; otherwise its text
        // becomes the failure message. The target travels in the row as an index into the table.
        const QString fault = targets[target].check(bytes);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

TAVRIN_TEST_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
