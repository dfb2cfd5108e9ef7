// Crash trials: a writer process runs one of the program's real write paths
// in a loop and is killed with SIGKILL at a random moment; every time, the
// file must be exactly one whole text the writer wrote (the old one or a
// newer one), nothing may be left beside it but the file's own temporary
// name, and the next write of that file must take that one away too (see
// check_leftovers). TAVRIN_CRASH_TRIALS sets the number of trials over the
// three writers (200 by default; `make stress` runs more).
#include "crash_texts.h"
#include "services/autosave.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <thread>

using namespace tavrin;

namespace {

int trial_count() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("TAVRIN_CRASH_TRIALS", &ok);
    return ok && count > 0 ? count : 200;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

std::optional<int> generation_in(const QString& path) {
    try {
        return testing::generation_of(read_text_file(path));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// Empty when the folder holds the expected files and nothing else, once the
// next write of each file is made. A kill between the start of a write and
// its rename may leave the file's temporary name (counted in `leftovers`);
// that write's successor, here the same bytes written again, must remove it.
QString check_leftovers(const QString& folder, const QStringList& expected, int& leftovers) {
    for (const QString& name : expected) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(temporary_path_for(path))) {
            ++leftovers;
            try {
                write_binary_file(path, read_binary_file(path));
            } catch (const FileError& error) {
                return QStringLiteral("the next write failed: ") + QString::fromUtf8(error.what());
            }
        }
    }
    QStringList unexpected;
    for (const QString& name : entries(folder)) {
        if (!expected.contains(name)) {
            unexpected.append(name);
        }
    }
    return unexpected.join(QLatin1Char(' '));
}

} // namespace

class TestCrashTrials : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kill_at_random_moments_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("trials");
        const int total = trial_count();
        QTest::newRow("editor save") << QStringLiteral("save") << total - 2 * (total / 3);
        QTest::newRow("autosave store") << QStringLiteral("autosave") << total / 3;
        QTest::newRow("replace in files") << QStringLiteral("replace") << total / 3;
    }

    void kill_at_random_moments() {
        QFETCH(QString, mode);
        QFETCH(int, trials);
        QTemporaryDir dir(testing::test_root() + QStringLiteral("/trial-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString doc = dir.filePath(QStringLiteral("documento.md"));
        const QString autosave_folder =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavrin/Tavrin/autosave");
        QDir(autosave_folder).removeRecursively();
        QStringList replace_files;
        if (mode == QLatin1String("replace")) {
            for (int i = 0; i < 3; ++i) {
                replace_files.append(dir.filePath(QStringLiteral("nota%1.md").arg(i)));
                write_text_file(replace_files.last(), testing::replace_text(QStringLiteral("alfa"), i));
            }
        } else if (mode == QLatin1String("save")) {
            write_text_file(doc, testing::generation_text(0));
        }
        const QString autosave_file = AutosaveService(autosave_folder).autosave_path_for(doc);

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("%s: %d trials, seed %u", qPrintable(mode), trials, seed);
        QRandomGenerator random(seed);
        int generation = 0;
        int writes = 0; // whole writes seen, over all trials
        int leftovers = 0;
        for (int trial = 0; trial < trials; ++trial) {
            QProcess writer;
            writer.setProgram(QStringLiteral(TAVRIN_CRASH_WRITER));
            writer.setArguments(mode == QLatin1String("replace")
                                    ? QStringList{mode, dir.path()}
                                    : QStringList{mode, doc, QString::number(generation)});
            writer.start();
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            while (!writer.canReadLine()) {
                QVERIFY2(writer.waitForReadyRead(60000),
                         qPrintable(QString::fromLocal8Bit(writer.readAllStandardError())));
            }
            const QByteArray ready = writer.readLine().trimmed();
            QVERIFY2(ready.startsWith("ready "), ready.constData());
            const long long write_us = ready.mid(6).toLongLong();
            // The trial's random moment, anywhere over the next few writes:
            // a deliberate pause, not a wait for something to happen.
            std::this_thread::sleep_for(
                std::chrono::microseconds(random.bounded(3 * write_us + 1)));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(60000));
            QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                     qPrintable(QString::fromLocal8Bit(writer.readAllStandardError())));

            const QString where = QStringLiteral("trial %1").arg(trial);
            if (mode == QLatin1String("save")) {
                const std::optional<int> now = generation_in(doc);
                QVERIFY2(now && *now >= generation, qPrintable(where + QStringLiteral(": document torn")));
                const std::optional<int> backup = generation_in(doc + QStringLiteral(".bak"));
                QVERIFY2(backup && *backup <= *now, qPrintable(where + QStringLiteral(": backup torn")));
                const QString left = check_leftovers(
                    dir.path(),
                    {QStringLiteral("documento.md"), QStringLiteral("documento.md.bak")},
                    leftovers);
                QVERIFY2(left.isEmpty(), qPrintable(where + QStringLiteral(": left ") + left));
                writes += *now - generation;
                generation = *now;
            } else if (mode == QLatin1String("autosave")) {
                const std::optional<int> now = generation_in(autosave_file);
                QVERIFY2(now && *now >= generation, qPrintable(where + QStringLiteral(": autosave torn")));
                // The copy, and the side file that names its document.
                const QString left = check_leftovers(
                    autosave_folder,
                    {QFileInfo(autosave_file).fileName(),
                     QFileInfo(autosave_file).completeBaseName() + QStringLiteral(".path")},
                    leftovers);
                QVERIFY2(left.isEmpty(), qPrintable(where + QStringLiteral(": left ") + left));
                writes += *now - generation;
                generation = *now;
            } else {
                for (int i = 0; i < replace_files.size(); ++i) {
                    const QString text = read_text_file(replace_files[i]);
                    QVERIFY2(text == testing::replace_text(QStringLiteral("alfa"), i) ||
                                 text == testing::replace_text(QStringLiteral("omega"), i),
                             qPrintable(where + QStringLiteral(": file torn: ") + replace_files[i]));
                }
                const QString left =
                    check_leftovers(dir.path(),
                                    {QStringLiteral("nota0.md"), QStringLiteral("nota1.md"),
                                     QStringLiteral("nota2.md")},
                                    leftovers);
                QVERIFY2(left.isEmpty(), qPrintable(where + QStringLiteral(": left ") + left));
            }
        }
        if (mode != QLatin1String("replace")) {
            qInfo("%s: %d trials, %d whole writes before the kills", qPrintable(mode), trials,
                  writes);
        }
        qInfo("%s: %d kills left a temporary file, each removed by the next write",
              qPrintable(mode), leftovers);
    }
};

TAVRIN_TEST_MAIN(TestCrashTrials)
#include "test_crash_trials.moc"
