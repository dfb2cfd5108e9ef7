/*
 * Groundwork for the benchmark programs: it keeps a run's settings and data in a temporary folder,
 * answers dialogs in place of a user, gathers real Markdown and measures the calling thread's CPU
 * time. The environment has to be set before the application object exists, as Qt picks its
 * platform plugin while constructing it.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace tavrin::bench {

void use_private_folders(const QTemporaryDir& folder) {
    qputenv("HOME", QFile::encodeName(folder.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
    // A platform chosen by the caller is kept, so a run can still be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Chromium refuses to start as root with its sandbox on. Flags already set are kept, and this has
// to run before WebEngine starts.
void allow_webengine_as_root() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (geteuid() == 0 && !flags.contains("--no-sandbox")) {
        flags.append(flags.isEmpty() ? "--no-sandbox" : " --no-sandbox");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

void name_application() {
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
}

int run_benchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

AnswerExport::AnswerExport(QString output)
    : output_(std::move(output)) {
    // The handler replaced here is put back by the destructor, so nested instances must end in
    // reverse order.
    previous_ = tavrin::set_dialogs(this);
}

AnswerExport::~AnswerExport() {
    tavrin::set_dialogs(previous_);
}

QMessageBox::StandardButton AnswerExport::message(QWidget*, const tavrin::MessageRequest& request) {
    (request.kind == tavrin::MessageKind::information ? information : failure) = request.text;
    return QMessageBox::Ok;
}

int AnswerExport::exec(QDialog&) {
    ++prompts;
    return QDialog::Rejected;
}

// Joins whole files in sorted order and stops at the first that would pass max_bytes: with a limit
// of 100, a 60-byte file takes 62, and a 40-byte one would need 104.
QByteArray system_documentation(qsizetype max_bytes) {
    QByteArray text;
    QDirIterator it(QStringLiteral("/usr/share/doc"),
                    {QStringLiteral("*.md"), QStringLiteral("*.md.gz")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) {
        paths.append(it.next());
    }
    paths.sort();
    for (const QString& path : paths) {
        QByteArray bytes;
        if (path.endsWith(QLatin1String(".gz"))) {
            QProcess unpack;
            unpack.start(QStringLiteral("zcat"), {path});
            unpack.waitForFinished();
            bytes = unpack.readAllStandardOutput();
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
            }
        }
        // Invalid UTF-8 decodes to replacement characters, so it does not survive the round trip.
        if (bytes.contains('\0') || QString::fromUtf8(bytes).toUtf8() != bytes) {
            continue;
        }
        if (text.size() + bytes.size() + 2 > max_bytes) {
            break;
        }
        text += bytes + "\n\n";
    }
    return text;
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Takes a copy to sort; an even count gives the upper middle value, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double run_until(const QElapsedTimer& clock, qint64 due_ms) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // Without this timer WaitForMoreEvents could block past due_ms when nothing else happens. A
    // due time already past becomes 0, and events are still handled once.
    wake.start(int(std::max<qint64>(0, due_ms - clock.elapsed())));
    double longest = 0.0;
    do {
        // Sleeping uses no CPU time, so the wait itself hardly counts.
        const double start = thread_cpu_ms();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, thread_cpu_ms() - start);
    } while (clock.elapsed() < due_ms);
    return longest;
}

} // namespace tavrin::bench
