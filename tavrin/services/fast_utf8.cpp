#include "services/fast_utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
constexpr std::uint64_t low_bits = 0x0101010101010101ULL;

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

std::optional<QString> try_decode_text(QByteArrayView bytes) {
    // A UTF-16 text never has more code units than its UTF-8 form has bytes.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    while (in < end) {
        if (std::endian::native == std::endian::little && end - in >= 8) {
            // Eight bytes widened at once; only those before the first byte
            // that needs a decision (not ASCII, or "\r") are kept. The output
            // never runs ahead of the input, so the eight units fit.
            std::uint64_t word;
            std::memcpy(&word, in, 8);
            const std::uint64_t cr = word ^ (low_bits * '\r');
            // Exact for the lowest flagged byte, which is the only one used.
            const std::uint64_t stops = (word & high_bits) | ((cr - low_bits) & ~cr & high_bits);
            for (int i = 0; i < 8; ++i) {
                out[i] = in[i];
            }
            if (stops == 0) {
                in += 8;
                out += 8;
                continue;
            }
            const int plain = std::countr_zero(stops) / 8;
            in += plain;
            out += plain;
        } else {
            while (in < end && *in < 0x80 && *in != '\r') {
                *out++ = *in++;
            }
            if (in == end) {
                break;
            }
        }
        const unsigned char lead = *in;
        if (lead == '\r') {
            *out++ = u'\n';
            ++in;
            if (in < end && *in == '\n') {
                ++in;
            }
            continue;
        }
        // The shortest form only, no surrogates, nothing above U+10FFFF.
        if (lead < 0xC2 || lead > 0xF4) {
            return std::nullopt;
        }
        if (lead < 0xE0) {
            if (end - in < 2 || !is_continuation(in[1])) {
                return std::nullopt;
            }
            *out++ = static_cast<char16_t>((lead & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
            continue;
        }
        if (lead < 0xF0) {
            if (end - in < 3 || !is_continuation(in[1]) || !is_continuation(in[2]) ||
                (lead == 0xE0 && in[1] < 0xA0) || (lead == 0xED && in[1] > 0x9F)) {
                return std::nullopt;
            }
            *out++ =
                static_cast<char16_t>((lead & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
            in += 3;
            continue;
        }
        if (end - in < 4 || !is_continuation(in[1]) || !is_continuation(in[2]) ||
            !is_continuation(in[3]) || (lead == 0xF0 && in[1] < 0x90) ||
            (lead == 0xF4 && in[1] > 0x8F)) {
            return std::nullopt;
        }
        const char32_t code =
            (lead & 0x07) << 18 | (in[1] & 0x3F) << 12 | (in[2] & 0x3F) << 6 | (in[3] & 0x3F);
        *out++ = QChar::highSurrogate(code);
        *out++ = QChar::lowSurrogate(code);
        in += 4;
    }
    text.truncate(out - reinterpret_cast<const char16_t*>(text.constData()));
    return text;
}

} // namespace tavrin
