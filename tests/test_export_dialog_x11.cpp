// The directory export dialog in a real X window: rows of its list dragged
// with the mouse, through the window system's drag and drop as a user does
// it, set the order of the export. Run through xvfb-run.
#include "export_reading.h"
#include "scripted_dialogs.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/export_dialog.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

using namespace tavrin;
using tavrin::testing::item_texts;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Where the mouse lets go: above_row is the upper part of the row given by "onto"; below_list is
// the space under the last row, where "onto" is not read and the data rows set it to -1.
enum class Drop { above_row, below_list };

} // namespace

// QTest keeps the columns' values in QVariant, so the type has to be declared to the meta-type
// system. The macro only works at global scope, which is why the unnamed namespace is closed and
// opened again around it.
Q_DECLARE_METATYPE(Drop)

namespace {

// The files' order in an HTML export of the dialog's list.
QStringList exported_order(ExportDirectoryDialog& dialog, const QString& output) {
    ScriptedDialogs dialogs;
    dialogs.answer_file(output).answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    dialog.btn_export_html()->click();
    if (!QTest::qWaitFor([&dialog] { return !dialog.is_busy(); }, 30000)) {
        // Failures come back as a list of one message, which can never equal the four file names,
        // so the caller's comparison shows what went wrong.
        return {QStringLiteral("still busy")};
    }
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("no export")};
    }
    // Each test file holds only "# name", so its h1 in the exported page carries the file's name.
    // The expression expects the id in single quotes and captures the heading's text, giving the
    // names in page order.
    static const QRegularExpression heading(QStringLiteral("<h1 id='[^']*'>([^<]*)</h1>"));
    QStringList order;
    for (const QRegularExpressionMatch& match :
         heading.globalMatch(QString::fromUtf8(file.readAll()))) {
        order << match.captured(1);
    }
    return order;
}

} // namespace

class TestExportDialogX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so on other platforms no drag is tried.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (run through xvfb-run)");
        }
    }

    void dragging_rows_orders_the_export_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("grabbed");
        QTest::addColumn<Drop>("drop");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QStringList>("order");

        QTest::newRow("first row below the last") << QList<int>{0} << 0 << Drop::below_list << -1
                                                  << QStringList{"b.md", "c.md", "d.md", "a.md"};
        QTest::newRow("last row above the first") << QList<int>{3} << 3 << Drop::above_row << 0
                                                  << QStringList{"d.md", "a.md", "b.md", "c.md"};
        // Rows 0 and 2 are a.md and c.md. Taking them out leaves b.md and d.md, and the two land
        // after those in their old order: b, d, a, c.
        QTest::newRow("two rows apart keep their order together")
            << QList<int>{0, 2} << 2 << Drop::below_list << -1
            << QStringList{"b.md", "d.md", "a.md", "c.md"};
        QTest::newRow("dropped back where it was") << QList<int>{1} << 1 << Drop::above_row << 1
                                                   << QStringList{"a.md", "b.md", "c.md", "d.md"};
    }

    void dragging_rows_orders_the_export() {
        QFETCH(QList<int>, selected);
        QFETCH(int, grabbed);
        QFETCH(Drop, drop);
        QFETCH(int, onto);
        QFETCH(QStringList, order);

        QTemporaryDir root;
        QStringList files;
        for (const char* name : {"a.md", "b.md", "c.md", "d.md"}) {
            write_bytes(root.filePath(name), QByteArray("# ") + name + "\n");
            files << root.filePath(name);
        }
        ExportDirectoryDialog dialog(nullptr, root.path(), files);
        dialog.show();
        // The window has to be on screen before rows are measured and mapped, and before the
        // window system can take part in a drag.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget* list = dialog.list();
        for (const int row : selected) {
            list->item(row)->setSelected(true);
        }

        QWindow* window = dialog.windowHandle();
        QWidget* viewport = list->viewport();
        // The mouse events go to the top-level window, while row rectangles are in the viewport's
        // coordinates, so points are mapped through the screen's.
        const auto in_window = [&](QPoint in_viewport) {
            return window->mapFromGlobal(viewport->mapToGlobal(in_viewport));
        };
        const QRect grabbed_rect = list->visualItemRect(list->item(grabbed));
        const QPoint from = in_window(grabbed_rect.center());
        QPoint to;
        if (drop == Drop::above_row) {
            const QRect row = list->visualItemRect(list->item(onto));
            // A quarter of the way down lies nearer to the row's top edge, so that the drop counts
            // as above the row.
            to = in_window(QPoint(row.center().x(), row.top() + row.height() / 4));
        } else {
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            // Three row heights under the last row's bottom edge: with rows of 20 pixels, 60
            // pixels below it.
            to = in_window(QPoint(last.center().x(), last.bottom() + 3 * last.height()));
        }

        // The drag runs its own event loop from the move that starts it on;
        // the rest of the gesture comes from inside that loop. Should the
        // window system never end the drag, Escape ends it and the order
        // below tells.
        QTimer rescue;
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, &dialog,
                [window] { QTest::keyClick(window, Qt::Key_Escape); });
        rescue.start(20000);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // One pixel is less than the drag distance, so this move does not start the drag yet and
        // leaves time to queue the rest of the gesture.
        QTest::mouseMove(window, from + QPoint(0, 1));
        bool dropped = false;
        // Has to be queued before the next move, which does not return until the drag is over. The
        // steps then run inside the drag's own loop: halfway, the target, and the release that
        // drops the rows.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseMove(window, (from + to) / 2);
            QTest::mouseMove(window, to);
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
            dropped = true;
        });
        // Four times the start distance, for example 40 pixels where it is 10, so that the move
        // surely counts as a drag.
        QTest::mouseMove(window,
                         from + QPoint(0, 4 * QGuiApplication::styleHints()->startDragDistance()));
        QTRY_VERIFY(dropped);
        rescue.stop();

        QCOMPARE(item_texts(list), order);
        // The rows moved whole: each still exports its own file.
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->data(Qt::UserRole).toString(),
                     root.filePath(list->item(row)->text()));
        }
        QCOMPARE(exported_order(dialog, root.filePath("directorio.html")), order);
    }
};

TAVRIN_TEST_MAIN(TestExportDialogX11)
#include "test_export_dialog_x11.moc"
