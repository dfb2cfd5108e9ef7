#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace tavrin::icon {

using Rgba = std::array<std::uint8_t, 4>;

// A square RGBA canvas, rows top to bottom, that clips every shape to itself.
class Canvas {
public:
    explicit Canvas(int size);

    int size() const { return size_; }
    const QByteArray& bytes() const { return bytes_; }
    Rgba pixel(int x, int y) const;

    // Skipped outside the canvas; each channel clamped to 0..255.
    void set_px(int x, int y, int r, int g, int b, int a = 255);
    // Clipped to the canvas; nothing happens when nothing is left.
    void fill_rect(int x, int y, int w, int h, const Rgba& colour);
    void draw_line_h(int x, int y, int w, const Rgba& colour);

private:
    int size_;
    QByteArray bytes_;
};

// The application icon: a sheet of paper with text lines and two marks on a
// dark ground, with a pen across its lower right part.
Canvas draw_icon_rgba(int size);

// A PNG with IHDR, one IDAT (zlib level 9, no row filters) and IEND.
QByteArray png_bytes(int size, const QByteArray& rgba);

// A Windows icon file with one entry whose image is the PNG.
QByteArray ico_bytes(const QByteArray& png_data, int size);

// The 256-pixel icon scaled smoothly to size by size pixels, as a PNG like
// png_bytes: the smaller icons of a desktop icon theme show the same picture.
QByteArray scaled_icon_png(int size);

// Draws the 256-pixel icon and writes root/assets/tavrin.png and
// root/assets/tavrin.ico, creating the folder. Throws std::runtime_error with a
// readable message when the folder or a file cannot be written; a PNG already
// written stays when the ICO fails.
void generate_icon_assets(const QString& root);

// The same into the source checkout, where start-up looks for the icon.
void generate_icon_assets();

} // namespace tavrin::icon
