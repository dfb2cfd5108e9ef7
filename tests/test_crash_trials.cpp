// Crash trials: a writer process runs one of the program's real write paths
// in a loop and is killed with SIGKILL at a random moment; every time, the
// file must be exactly one whole text the writer wrote (the old one or a
// newer one) and nothing else may be left beside it but, rarely, the whole
// new text under the writer's temporary name (see unexpected_entries), which
// is counted and reported as a warning. TAVRIN_CRASH_TRIALS sets
// the number of trials over the three writers (200 by default; `make stress`
// runs more).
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
#include <functional>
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

// What is beside the files after a kill, other than the expected names; empty
// when nothing else is there. The atomic writer's new file is whole before
// it gets a name of its own (the file's name and six more characters) and is
// renamed over the old one, and a kill between those two steps leaves that
// name behind, holding the whole new text: Qt's QSaveFile cannot close that
// window. Such a leftover is removed and counted; anything else is reported.
QString unexpected_entries(const QString& folder, const QStringList& expected,
                           const std::function<bool(const QString& path)>& whole, int& leftovers) {
    QStringList unexpected;
    for (const QString& name : entries(folder)) {
        if (expected.contains(name)) {
            continue;
        }
        const QString path = QDir(folder).filePath(name);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && name.size() - dot == 7 && expected.contains(name.left(dot)) && whole(path)) {
            QFile::remove(path);
            ++leftovers;
            continue;
        }
        unexpected.append(name);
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
        const auto is_generation = [](const QString& path) { return generation_in(path).has_value(); };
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
                const QString left = unexpected_entries(
                    dir.path(), {QStringLiteral("documento.md"), QStringLiteral("documento.md.bak")},
                    is_generation, leftovers);
                QVERIFY2(left.isEmpty(), qPrintable(where + QStringLiteral(": left ") + left));
                writes += *now - generation;
                generation = *now;
            } else if (mode == QLatin1String("autosave")) {
                const std::optional<int> now = generation_in(autosave_file);
                QVERIFY2(now && *now >= generation, qPrintable(where + QStringLiteral(": autosave torn")));
                const QString left = unexpected_entries(
                    autosave_folder, {QFileInfo(autosave_file).fileName()}, is_generation, leftovers);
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
                const auto is_replace_text = [](const QString& path) {
                    const QString text = read_text_file(path);
                    for (int i = 0; i < 3; ++i) {
                        if (text == testing::replace_text(QStringLiteral("alfa"), i) ||
                            text == testing::replace_text(QStringLiteral("omega"), i)) {
                            return true;
                        }
                    }
                    return false;
                };
                const QString left = unexpected_entries(
                    dir.path(),
                    {QStringLiteral("nota0.md"), QStringLiteral("nota1.md"), QStringLiteral("nota2.md")},
                    is_replace_text, leftovers);
                QVERIFY2(left.isEmpty(), qPrintable(where + QStringLiteral(": left ") + left));
            }
        }
        if (mode != QLatin1String("replace")) {
            qInfo("%s: %d trials, %d whole writes before the kills", qPrintable(mode), trials,
                  writes);
        }
        if (leftovers > 0) {
            qWarning("%s: %d kills left the new file under its temporary name", qPrintable(mode),
                     leftovers);
        }
    }
};

TAVRIN_TEST_MAIN(TestCrashTrials)
#include "test_crash_trials.moc"
