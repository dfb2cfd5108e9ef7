// Rendering off the owner's thread: the real renderer's page handed back,
// only the newest job told, at most one render at a time, a notice for a
// render that runs long, and an owner that never waits for a render.
#include "services/background.h"
#include "services/markdown_renderer.h"
#include "services/render_worker.h"
#include "test_main.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace tavrin;

Q_DECLARE_METATYPE(tavrin::RenderResult)

namespace {

// A render function that holds each render until the test lets it go, and
// logs what it rendered and on which thread.
struct Gate {
    QSemaphore open;
    QSemaphore entered;
    QMutex mutex;
    QStringList texts;         // guarded by mutex
    QThread* thread = nullptr; // guarded by mutex
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};

    RenderWorker::RendererFactory factory() {
        return [this] {
            return [this](const QString& text, const QString& theme) {
                {
                    QMutexLocker lock(&mutex);
                    texts.append(text);
                    thread = QThread::currentThread();
                }
                const int now = ++running;
                int most = most_running.load();
                while (now > most && !most_running.compare_exchange_weak(most, now)) {
                }
                entered.release();
                open.acquire();
                --running;
                if (text == QLatin1String("falla")) {
                    throw std::runtime_error("el conversor falló");
                }
                return RenderResult{text + QLatin1Char('|') + theme, QString()};
            };
        };
    }

    QStringList rendered_texts() {
        QMutexLocker lock(&mutex);
        return texts;
    }
};

} // namespace

class TestRenderWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<RenderResult>(); }

    void hands_back_the_renderers_page_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("theme");
        QTest::newRow("empty, light") << QString() << QString();
        QTest::newRow("math, a diagram and a table, dark")
            << QStringLiteral(
                   "# Título\n\n$x^2$\n\n```mermaid\nA-->B\n```\n\n| a |\n|---|\n| 1 |\n")
            << QStringLiteral("DARK");
    }

    // Byte for byte what the renderer gives on the owner's thread.
    void hands_back_the_renderers_page() {
        QFETCH(QString, text);
        QFETCH(QString, theme);
        RenderWorker worker;
        QSignalSpy rendered(&worker, &RenderWorker::rendered);
        QSignalSpy failed(&worker, &RenderWorker::failed);
        QVERIFY(!worker.busy());
        const quint64 job = worker.request(text, theme);
        QCOMPARE(worker.newest(), job);
        QVERIFY(rendered.wait(30000));
        QCOMPARE(rendered.size(), 1);
        QCOMPARE(rendered.at(0).at(0).toULongLong(), job);
        const auto result = rendered.at(0).at(1).value<RenderResult>();
        const RenderResult expected = MarkdownRenderer().render_html(text, theme);
        QCOMPARE(result.html, expected.html);
        QCOMPARE(result.toc_html, expected.toc_html);
        QCOMPARE(failed.size(), 0);
    }

    // While one job renders, newer ones wait and replace each other; the
    // finished older job is dropped, and only the newest text is shown.
    void a_stale_result_never_replaces_a_newer_one() {
        Gate gate;
        RenderWorker worker(nullptr, gate.factory());
        QSignalSpy rendered(&worker, &RenderWorker::rendered);

        const quint64 first = worker.request(QStringLiteral("uno"));
        QVERIFY(gate.entered.tryAcquire(1, 30000));
        // The owner is not held up while a render runs.
        worker.request(QStringLiteral("dos"));
        const quint64 third = worker.request(QStringLiteral("tres"), QStringLiteral("dark"));
        QVERIFY(third > first);
        QVERIFY(worker.busy());

        gate.open.release(); // "uno" finishes, stale
        QVERIFY(gate.entered.tryAcquire(1, 30000));
        QCOMPARE(gate.rendered_texts(), (QStringList{"uno", "tres"}));
        // The stale result was posted before "tres" started; it is delivered
        // now, and not told.
        QCoreApplication::processEvents();
        QVERIFY(worker.busy());
        QCOMPARE(rendered.size(), 0);

        gate.open.release();
        QVERIFY(rendered.wait(30000));
        QCOMPARE(rendered.size(), 1);
        QCOMPARE(rendered.at(0).at(0).toULongLong(), third);
        QCOMPARE(rendered.at(0).at(1).value<RenderResult>().html, QStringLiteral("tres|dark"));
        QCOMPARE(gate.most_running.load(), 1);
        QVERIFY(gate.thread != nullptr && gate.thread != QThread::currentThread());
        QTRY_VERIFY(!worker.busy());
    }

    // An older job that finishes after a newer one was asked for is dropped
    // even when nothing renders after it.
    void a_late_result_is_dropped() {
        Gate gate;
        RenderWorker worker(nullptr, gate.factory());
        QSignalSpy rendered(&worker, &RenderWorker::rendered);
        worker.request(QStringLiteral("viejo"));
        QVERIFY(gate.entered.tryAcquire(1, 30000));
        const quint64 newer = worker.request(QStringLiteral("nuevo"));
        gate.open.release(2);
        QVERIFY(rendered.wait(30000));
        QCOMPARE(rendered.size(), 1);
        QCOMPARE(rendered.at(0).at(0).toULongLong(), newer);
        QCOMPARE(rendered.at(0).at(1).value<RenderResult>().html, QStringLiteral("nuevo|"));
    }

    void a_long_render_is_told_and_a_failure_reported() {
        Gate gate;
        RenderWorker worker(nullptr, gate.factory(), 50);
        QSignalSpy rendered(&worker, &RenderWorker::rendered);
        QSignalSpy failed(&worker, &RenderWorker::failed);
        QSignalSpy long_render(&worker, &RenderWorker::running_long);

        const quint64 job = worker.request(QStringLiteral("falla"));
        QVERIFY(long_render.wait(30000));
        QCOMPARE(long_render.takeFirst().at(0).toULongLong(), job);
        gate.open.release();
        QVERIFY(failed.wait(30000));
        QCOMPARE(failed.at(0).at(0).toULongLong(), job);
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("el conversor falló"));
        QCOMPARE(rendered.size(), 0);

        // A quick render after it tells nothing long.
        gate.open.release();
        const quint64 next = worker.request(QStringLiteral("bien"));
        QVERIFY(rendered.wait(30000));
        QCOMPARE(rendered.at(0).at(0).toULongLong(), next);
        QCOMPARE(long_render.size(), 0);
    }

    // Closing a document in the middle of a long render returns at once; the
    // render finishes on its own and its result goes nowhere.
    void the_owner_never_waits_for_a_render() {
        const auto gate = std::make_shared<Gate>();
        auto worker = std::make_unique<RenderWorker>(nullptr, gate->factory());
        // A waiting worker is not work the program's end must mind.
        QVERIFY(!background_work_running());
        worker->request(QStringLiteral("largo"));
        QVERIFY(gate->entered.tryAcquire(1, 30000));
        worker.reset();
        QCOMPARE(gate->running.load(), 1);
        QVERIFY(background_work_running());
        gate->open.release();
        QTRY_COMPARE(gate->running.load(), 0);
        QTRY_VERIFY(!background_work_running());
    }

    // Work in the background reports back on the receiver's thread; work
    // whose receiver went counts until it ends, and reports nowhere.
    void background_work_reports_only_to_a_living_receiver() {
        QSemaphore open;
        QThread* worked_on = nullptr;
        QThread* reported_on = nullptr;
        QObject living;
        run_in_background(
            &living, [&] { worked_on = QThread::currentThread(); },
            [&] { reported_on = QThread::currentThread(); });
        QTRY_VERIFY(reported_on != nullptr);
        QCOMPARE(reported_on, QThread::currentThread());
        QVERIFY(worked_on != QThread::currentThread());

        bool reported = false;
        auto going = std::make_unique<QObject>();
        QSemaphore started;
        QThread* work_thread = nullptr;
        run_in_background(
            going.get(),
            [&open, &started, &work_thread] {
                work_thread = QThread::currentThread();
                started.release();
                open.acquire();
            },
            [&reported] { reported = true; });
        QVERIFY(started.tryAcquire(1, 30000));
        // The thread's object goes after its end has been told to whoever
        // still listened: by then a report would have come.
        const QPointer<QThread> thread_object(work_thread);
        QVERIFY(background_work_running());
        going.reset();
        open.release();
        QTRY_VERIFY(!background_work_running());
        QTRY_VERIFY(thread_object.isNull());
        QVERIFY(!reported);
    }
};

TAVRIN_TEST_MAIN(TestRenderWorker)

#include "test_render_worker.moc"
