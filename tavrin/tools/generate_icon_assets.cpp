/*
 * Draws the application icon from plain rectangles and pixels on a square RGBA canvas, then
 * encodes it as a PNG and wraps that same PNG in an ICO. The canvas hands over its bytes row by
 * row from the top, four to a pixel, which is the layout the PNG encoder expects. Shapes are
 * placed by fractions of the side, so the drawing follows the size asked for; the scaled PNGs are
 * instead reduced from a 256-pixel drawing. A failure to compress, to create the folder or to
 * write a file is thrown as std::runtime_error.
 */
#include "tools/generate_icon_assets.h"

#include "services/resources.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavrin::icon {

namespace {

constexpr Rgba background{18, 24, 38, 255};
constexpr Rgba paper{245, 248, 255, 255};
constexpr Rgba paper_fold{228, 234, 248, 255};
constexpr Rgba ink{13, 17, 23, 255};
constexpr Rgba accent{0, 120, 215, 255};
constexpr Rgba grey{200, 210, 230, 255};
constexpr Rgba gold{255, 206, 84, 255};

// Brings a channel into the range of a byte before set_px narrows it; without this 300 would wrap
// to 44 instead of becoming 255.
int clamp(int v) {
    return std::clamp(v, 0, 255);
}

// Nearest integer, halves to the even neighbour (the default rounding mode).
int R(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// PNG stores its integers with the highest byte first: 256 is written as 0, 0, 1, 0.
void append_u32_be(QByteArray& out, quint32 v) {
    out.append(static_cast<char>((v >> 24) & 0xff));
    out.append(static_cast<char>((v >> 16) & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
    out.append(static_cast<char>(v & 0xff));
}

// ICO fields put the lowest byte first, the opposite of PNG, so the two sets of helpers must not
// be swapped.
void append_u16_le(QByteArray& out, quint16 v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void append_u32_le(QByteArray& out, quint32 v) {
    append_u16_le(out, static_cast<quint16>(v & 0xffff));
    append_u16_le(out, static_cast<quint16>(v >> 16));
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, so those two are joined in body first. The type must be four characters
// long; empty data is valid and gives a length of 0.
void append_chunk(QByteArray& out, const char* type, const QByteArray& data) {
    append_u32_be(out, static_cast<quint32>(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    out.append(body);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.constData()),
                            static_cast<uInt>(body.size()));
    append_u32_be(out, static_cast<quint32>(crc & 0xffffffffu));
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure part way
// leaves an existing icon as it was.
void write_file(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

} // namespace

Canvas::Canvas(int size) : size_(size), bytes_(size * size * 4, '\0') {}

// Both coordinates must lie within 0 to size_ - 1, as there is no bounds check here. On a
// 256-pixel canvas, pixel (2, 1) starts at byte 1032.
Rgba Canvas::pixel(int x, int y) const {
    const qsizetype i = (static_cast<qsizetype>(y) * size_ + x) * 4;
    return {static_cast<std::uint8_t>(bytes_[i]), static_cast<std::uint8_t>(bytes_[i + 1]),
            static_cast<std::uint8_t>(bytes_[i + 2]), static_cast<std::uint8_t>(bytes_[i + 3])};
}

// Pixels outside the canvas are dropped, so shapes may run over its edge. The colour replaces what
// was there, alpha included; nothing is blended.
void Canvas::set_px(int x, int y, int r, int g, int b, int a) {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) {
        return;
    }
    const qsizetype i = (static_cast<qsizetype>(y) * size_ + x) * 4;
    bytes_[i] = static_cast<char>(clamp(r));
    bytes_[i + 1] = static_cast<char>(clamp(g));
    bytes_[i + 2] = static_cast<char>(clamp(b));
    bytes_[i + 3] = static_cast<char>(clamp(a));
}

void Canvas::fill_rect(int x, int y, int w, int h, const Rgba& colour) {
    // Clipping to the canvas first lets the loops write without further checks; a rectangle wholly
    // outside, or with no width or height, leaves them nothing to do.
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(size_, x + w);
    const int y1 = std::min(size_, y + h);
    for (int yy = y0; yy < y1; ++yy) {
        char* row = bytes_.data() + (static_cast<qsizetype>(yy) * size_) * 4;
        for (int xx = x0; xx < x1; ++xx) {
            std::copy(colour.begin(), colour.end(), row + xx * 4);
        }
    }
}

void Canvas::draw_line_h(int x, int y, int w, const Rgba& colour) {
    fill_rect(x, y, w, 1, colour);
}

Canvas draw_icon_rgba(int size) {
    Canvas canvas(size);
    const double n = size;
    // Later shapes cover earlier ones, so the order of drawing is the order of depth: background,
    // sheet, grey lines, letters, pen.
    canvas.fill_rect(0, 0, size, size, background);

    const int pad = R(0.16 * n);
    const int sheet_w = R(0.58 * n);
    const int sheet_h = R(0.70 * n);
    const int sheet_x = pad;
    const int sheet_y = R(0.15 * n);
    canvas.fill_rect(sheet_x, sheet_y, sheet_w, sheet_h, paper);

    const int fold = R(0.14 * n);
    for (int yy = 0; yy < fold; ++yy) {
        // Each row is one pixel shorter than the one above, which makes a triangle: at size 256
        // the fold is 36, so the first row has 36 pixels up to the sheet's right edge and the last
        // has 1.
        for (int xx = 0; xx < fold - yy; ++xx) {
            const auto& c = paper_fold;
            canvas.set_px(sheet_x + sheet_w - fold + xx, sheet_y + yy, c[0], c[1], c[2], c[3]);
        }
    }

    const int line_x = sheet_x + R(0.08 * n);
    const int line_w = sheet_w - R(0.16 * n);
    for (int i = 0; i < 4; ++i) {
        // Each offset is rounded on its own, so rounding errors do not add up: at size 256 they
        // are 46, 74, 102 and 131.
        canvas.draw_line_h(line_x, sheet_y + R(n * (0.18 + 0.11 * i)), line_w, grey);
    }

    const int mx = sheet_x + R(0.12 * sheet_w);
    const int my = sheet_y + R(0.35 * sheet_h);
    const int s = R(0.16 * n);
    // At size 16 the fraction rounds to 0 and the strokes would vanish without the minimum of 2.
    const int t = std::max(2, R(0.02 * n));
    canvas.fill_rect(mx, my, t, s, ink);
    canvas.fill_rect(mx + s, my, t, s, ink);
    // Two diagonals between the uprights, one from each top corner, crossing halfway down.
    for (int k = 0; k < s; ++k) {
        canvas.fill_rect(mx + k, my + k, t, t, ink);
        canvas.fill_rect(mx + s - k, my + k, t, t, ink);
    }

    const int dx = mx + s + R(0.06 * n);
    const int dy = my;
    canvas.fill_rect(dx, dy, t, s, ink);
    for (int k = 0; k < s; ++k) {
        // The fraction runs from 0 on the first row to 1 on the last, so with s at 41 the stroke
        // ends 24 pixels to the right. The max keeps the divisor from being 0 when s is 1.
        const int x = dx + R(s * 0.58 * (static_cast<double>(k) / std::max(1, s - 1)));
        canvas.fill_rect(x, dy + k, t, t, ink);
        canvas.fill_rect(x, dy + s - 1 - k, t, t, ink);
    }

    const int pen_w = R(0.30 * n);
    const int pen_h = std::max(6, R(0.06 * n));
    const int pen_x = R(0.48 * n);
    const int pen_y = R(0.70 * n);
    canvas.fill_rect(pen_x, pen_y, pen_w, pen_h, accent);

    const int tip = R(0.045 * n);
    for (int yy = 0; yy < pen_h; ++yy) {
        for (int xx = 0; xx < tip; ++xx) {
            // The tip widens downwards from the pen's right end: with pen_h 15 and tip 12, row 0
            // gets 1 pixel, row 7 gets 7 and row 14 all 12.
            if (xx <= (yy * tip) / std::max(1, pen_h - 1)) {
                const auto& c = gold;
                canvas.set_px(pen_x + pen_w + xx, pen_y + yy, c[0], c[1], c[2], c[3]);
            }
        }
    }
    return canvas;
}

// The bytes must be size rows of size * 4 each, top row first; their length is not checked.
QByteArray png_bytes(int size, const QByteArray& rgba) {
    const qsizetype stride = static_cast<qsizetype>(size) * 4;
    QByteArray raw;
    raw.reserve((stride + 1) * size);
    for (int y = 0; y < size; ++y) {
        // Every PNG row starts with a filter byte, 0 for unfiltered, hence the stride + 1 reserved
        // above.
        raw.append('\0');
        raw.append(rgba.constData() + y * stride, stride);
    }

    // Goes in as the room available and comes back as the length used, which the truncate below
    // relies on.
    uLongf compressed_size = compressBound(static_cast<uLong>(raw.size()));
    QByteArray compressed(static_cast<qsizetype>(compressed_size), '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressed_size,
                                 reinterpret_cast<const Bytef*>(raw.constData()),
                                 static_cast<uLong>(raw.size()), 9);
    if (status != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    compressed.truncate(static_cast<qsizetype>(compressed_size));

    QByteArray header;
    append_u32_be(header, static_cast<quint32>(size));
    append_u32_be(header, static_cast<quint32>(size));
    header.append(char(8)); // bit depth
    header.append(char(6)); // truecolour with alpha
    header.append(char(0)); // compression method
    header.append(char(0)); // filter method
    header.append(char(0)); // no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // PNG requires the header chunk first and the end chunk last.
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", compressed);
    append_chunk(png, "IEND", QByteArray());
    return png;
}

// The size must be the side of the given PNG, since it is written to the entry without being
// compared with the image.
QByteArray ico_bytes(const QByteArray& png_data, int size) {
    // A width or height byte of 0 means 256 (or more).
    const char dimension = size >= 256 ? char(0) : static_cast<char>(size);
    QByteArray ico;
    append_u16_le(ico, 0); // reserved
    append_u16_le(ico, 1); // icon
    append_u16_le(ico, 1); // one image
    ico.append(dimension);
    ico.append(dimension);
    ico.append(char(0)); // colour count
    ico.append(char(0)); // reserved
    append_u16_le(ico, 1);  // colour planes
    append_u16_le(ico, 32); // bits per pixel
    append_u32_le(ico, static_cast<quint32>(png_data.size()));
    // 6 bytes of header and 16 of entry make 22; another entry would move this offset.
    append_u32_le(ico, 22); // the image follows the header and the one entry
    ico.append(png_data);
    return ico;
}

QByteArray scaled_icon_png(int size) {
    constexpr int full = 256;
    const Canvas canvas = draw_icon_rgba(full);
    // The image borrows the canvas's bytes without copying them, so the canvas must outlive it.
    const QImage picture(reinterpret_cast<const uchar*>(canvas.bytes().constData()), full, full,
                         full * 4, QImage::Format_RGBA8888);
    // Smooth scaling may return another pixel format, so the result is converted back to the byte
    // order png_bytes takes.
    const QImage scaled =
        picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGBA8888);
    QByteArray rgba;
    rgba.reserve(static_cast<qsizetype>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        rgba.append(reinterpret_cast<const char*>(scaled.constScanLine(y)), size * 4);
    }
    return png_bytes(size, rgba);
}

void generate_icon_assets(const QString& root) {
    const QString folder = root + QStringLiteral("/assets");
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(
            QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
    constexpr int size = 256;
    // One encoding serves both files. The PNG is written first, so it stays in place if writing
    // the ICO throws.
    const QByteArray png = png_bytes(size, draw_icon_rgba(size).bytes());
    write_file(folder + QStringLiteral("/tavrin.png"), png);
    write_file(folder + QStringLiteral("/tavrin.ico"), ico_bytes(png, size));
}

void generate_icon_assets() {
    generate_icon_assets(repo_root());
}

} // namespace tavrin::icon
