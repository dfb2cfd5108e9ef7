// The icon generator: its pixels, sizes and file headers, and a folder it cannot write.
#include "services/resources.h"
#include "tools/generate_icon_assets.h"

#include "test_files.h"
#include "test_main.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::icon;
using tavrin::testing::read_bytes;

namespace {

// Draws the icon at 256 pixels and samples single pixels at the edges of its shapes, then checks
// the PNG and ICO bytes built from it, and last the files written to disk. The expected colours
// are spelled out here, so a changed colour in the drawing fails a sample. The tests share no
// changeable state and can run in any order.
const Rgba background{18, 24, 38, 255};
const Rgba paper{245, 248, 255, 255};
const Rgba paper_fold{228, 234, 248, 255};
const Rgba ink{13, 17, 23, 255};
const Rgba accent{0, 120, 215, 255};
const Rgba grey{200, 210, 230, 255};
const Rgba gold{255, 206, 84, 255};

} // namespace

// addColumn and QFETCH refuse a type without a metatype, and the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(tavrin::icon::Rgba)

class TestIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Many samples sit in pairs across an edge, so a shape one pixel too wide or too narrow is
    // caught: x 188 is the fold's last column, 189 is background.
    void pixels_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<Rgba>("colour");
        QTest::newRow("corner is background") << 0 << 0 << background;
        QTest::newRow("fold's right angle") << 153 << 38 << paper_fold;
        QTest::newRow("fold reaches the sheet's edge") << 188 << 38 << paper_fold;
        QTest::newRow("beyond the sheet") << 189 << 38 << background;
        QTest::newRow("below the fold") << 154 << 73 << paper;
        QTest::newRow("first text line's end") << 167 << 84 << grey;
        QTest::newRow("after the first text line") << 168 << 84 << paper;
        QTest::newRow("left stem over the third line") << 61 << 140 << ink;
        QTest::newRow("pen body's corner") << 199 << 193 << accent;
        QTest::newRow("tip's first row") << 200 << 179 << gold;
        QTest::newRow("tip's last row") << 211 << 193 << gold;
        QTest::newRow("beside the tip's first row") << 201 << 179 << background;
        QTest::newRow("beyond the tip's last row") << 212 << 193 << background;
    }

    void pixels() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(Rgba, colour);
        // Static, so the canvas is drawn once and shared by the data rows; const keeps one row
        // from changing what the next reads.
        static const Canvas icon = draw_icon_rgba(256);
        QCOMPARE(icon.pixel(x, y), colour);
    }

    void right_mark_diagonal_offsets() {
        const Canvas icon = draw_icon_rgba(256);
        // How far each of the 41 squares has moved right. The steps average 0.6 a row but are not
        // plain rounding: at k = 21, 0.6 * 21 is 12.6 and the table holds 12.
        const int offsets[] = {0,  1,  1,  2,  2,  3,  4,  4,  5,  5,  6,  7,  7,  8,
                               8,  9,  10, 10, 11, 11, 12, 12, 13, 14, 14, 15, 15, 16,
                               17, 17, 18, 18, 19, 20, 20, 21, 21, 22, 23, 23, 24};
        // The square of row k starts at dx + offset; the pixel before it is
        // not ink unless an earlier square or the stem covers it, so check
        // the square's right edge, which nothing later reaches.
        const int dx = 115, dy = 101, t = 5;
        for (int k = 0; k < 41; ++k) {
            const int right = dx + offsets[k] + t - 1;
            QVERIFY2(icon.pixel(right, dy + k) == ink, qPrintable(QString::number(k)));
        }
        // One pixel past the last square: x = 115 + 24 + 5 = 144 on row 141.
        QCOMPARE(icon.pixel(dx + 24 + t, dy + 40), paper);
    }

    void file_sizes_and_headers() {
        const QByteArray png = png_bytes(256, draw_icon_rgba(256).bytes());
        // 8 bytes of signature, 25 of IHDR, 12 + 1617 of IDAT and 12 of IEND. A compressor with
        // other output changes this number.
        QCOMPARE(png.size(), 1674);
        QVERIFY(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
        QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
        // IDAT holds all the compressed data: 1617 bytes at level 9.
        QCOMPARE(png.mid(37, 4), QByteArray("IDAT"));
        // The chunk length is big-endian: 0x651 = 1617. The explicit 4 keeps the array from ending
        // at the first zero byte.
        QCOMPARE(png.mid(33, 4), QByteArray("\x00\x00\x06\x51", 4));
        QVERIFY(png.endsWith(QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12)));

        const QByteArray ico = ico_bytes(png, 256);
        QCOMPARE(ico.size(), 1696);
        // A 6-byte header and one 16-byte entry, little-endian: 8a 06 is 1674, the PNG's length,
        // and 16 00 is 22, where it starts.
        QCOMPARE(ico.left(22).toHex(' '),
                 QByteArray("00 00 01 00 01 00 00 00 00 00 01 00 20 00 8a 06 00 00 16 00 00 00"));
        QCOMPARE(ico.mid(22), png);
        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "PNG"));
        QCOMPARE(decoded.pixelColor(200, 179), QColor(255, 206, 84));
    }

    void ico_size_bytes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("byte");
        QTest::newRow("48") << 48 << 48;
        QTest::newRow("255") << 255 << 255;
        // One byte holds at most 255, so the larger sizes tested here are stored as 0.
        QTest::newRow("256") << 256 << 0;
        QTest::newRow("512") << 512 << 0;
    }

    void ico_size_bytes() {
        QFETCH(int, size);
        QFETCH(int, byte);
        const QByteArray ico = ico_bytes(QByteArray("png"), size);
        QCOMPARE(static_cast<unsigned char>(ico[6]), byte);
        QCOMPARE(static_cast<unsigned char>(ico[7]), byte);
        QCOMPARE(ico.size(), 22 + 3);
    }

    void shapes_clip_at_the_edges() {
        Canvas canvas(4);
        canvas.fill_rect(-2, 2, 4, 10, gold); // covers x 0..1, y 2..3
        canvas.fill_rect(5, 0, 2, 2, accent); // wholly outside
        canvas.fill_rect(1, 1, 0, 3, accent); // empty
        // Each of these three lies just outside the grid. In a buffer stored row by row, x = 4 on
        // row 0 would land on (0, 1), which the loop expects empty.
        canvas.set_px(-1, 0, 1, 2, 3);
        canvas.set_px(4, 0, 1, 2, 3);
        canvas.set_px(0, 4, 1, 2, 3);
        // Channels are clamped to 0..255: 300 becomes 255, -5 becomes 0, alpha 999 becomes 255.
        canvas.set_px(3, 0, 300, -5, 128, 999);
        const Rgba empty{0, 0, 0, 0};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                Rgba expected = (x <= 1 && y >= 2) ? gold : empty;
                if (x == 3 && y == 0) {
                    expected = {255, 0, 128, 255};
                }
                QVERIFY2(canvas.pixel(x, y) == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        QCOMPARE(canvas.bytes().size(), 4 * 4 * 4);
    }

    void generation_is_repeatable() {
        QTemporaryDir root;
        generate_icon_assets(root.path());
        const QByteArray png = read_bytes(root.filePath(QStringLiteral("assets/tavrin.png")));
        const QByteArray ico = read_bytes(root.filePath(QStringLiteral("assets/tavrin.ico")));
        QCOMPARE(png.size(), 1674);
        QCOMPARE(ico.size(), 1696);
        // The second run meets existing files and must leave the same bytes.
        generate_icon_assets(root.path());
        QCOMPARE(read_bytes(root.filePath(QStringLiteral("assets/tavrin.png"))), png);
        QCOMPARE(read_bytes(root.filePath(QStringLiteral("assets/tavrin.ico"))), ico);
        // The icon the checkout ships is this generator's output.
        QCOMPARE(read_bytes(repo_root() + QStringLiteral("/assets/tavrin.png")), png);
        QCOMPARE(read_bytes(repo_root() + QStringLiteral("/assets/tavrin.ico")), ico);
    }

    void unwritable_folder_throws() {
        QTemporaryDir root;
        // A regular file where the folder should be stops root as well.
        QFile blocker(root.filePath(QStringLiteral("assets")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, generate_icon_assets(root.path()));
    }
};

TAVRIN_TEST_MAIN(TestIcon)
#include "test_icon.moc"
