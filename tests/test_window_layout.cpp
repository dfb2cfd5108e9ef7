// The window's place, size and docks across runs, and its frame kept on the screen.
#include "services/settings.h"
#include "test_main.h"
#include "ui/workspace/window_layout.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>

#include <memory>

using namespace tavrin;

namespace {

const EditorSubWindow* no_document() {
    return nullptr;
}

// A window, without documents, whose layout is kept over the test's
// settings store.
struct KeptWindow : QMainWindow {
    SettingsService settings;
    WindowLayout layout{*this, settings, no_document};
};

std::unique_ptr<KeptWindow> make_window() {
    return std::make_unique<KeptWindow>();
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    // The first start has nothing stored: the window keeps its size, while
    // the documents reopened later still take their stored layout.
    void first_start_keeps_the_window() {
        const auto window = make_window();
        window->resize(700, 500);
        window->layout.restore();
        QCOMPARE(window->size(), QSize(700, 500));
        QVERIFY(window->layout.restored());
    }

    // A place stored on a larger screen is brought onto this one.
    void window_stored_on_a_larger_screen_stays_on_this_one() {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        {
            const auto window = make_window();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->setGeometry(available.right() + 500, available.bottom() + 300,
                                available.width() + 900, available.height() + 700);
            window->layout.store();
        }
        const auto window = make_window();
        window->layout.restore();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY2(available.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())
                                    .arg(available.x())
                                    .arg(available.y())
                                    .arg(available.width())
                                    .arg(available.height())));
    }
};

TAVRIN_TEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
