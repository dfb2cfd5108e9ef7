#include "services/fast_utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tavrin {

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
constexpr std::uint64_t low_bits = 0x0101010101010101ULL;

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

std::optional<QString> try_decode_text(QByteArrayView bytes) {
    if (bytes.contains('\0')) {
        return std::nullopt;
    }
    // A UTF-16 text never has more code units than its UTF-8 form has bytes.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    while (in < end) {
        // A stretch of plain bytes (ASCII other than "\r") is widened many
        // at once; only the units before the first byte that needs a
        // decision are kept. The output never runs ahead of the input, so
        // the units written past them still fit.
#if defined(__SSE2__) || defined(_M_X64)
        if (end - in >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const int stops =
                _mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            if (stops == 0) {
                in += 16;
                out += 16;
                continue;
            }
            const int plain = std::countr_zero(static_cast<unsigned>(stops));
            in += plain;
            out += plain;
        } else
#endif
            if (std::endian::native == std::endian::little && end - in >= 8) {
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
