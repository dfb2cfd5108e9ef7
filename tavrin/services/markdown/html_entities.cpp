/*
 * Turns HTML character references into the characters they stand for, and escapes the four
 * characters that markup needs escaped. The decoder walks the text once: at an '&' it reads a
 * number or a run of name characters, appends the result and goes on behind it. Names are looked
 * up in a sorted constant table, first the whole run and then shorter starts of it. What has been
 * decoded is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
 */
#include "services/markdown/html_entities.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tavrin {

namespace {

// The name stands without its '&' but with the ';' where the reference has one, because the lookup
// passes both forms. The value is a string since some references stand for two code points.
struct NamedReference {
    std::string_view name;
    std::u32string_view value;
};

// Has to be sorted by name in byte order: find_named searches it by halves and could miss an entry
// that is out of place.
constexpr NamedReference named_references[] = {
#include "services/markdown/html_entities_table.inc"
};

// Numbers that HTML5 maps to other characters (mostly Windows-1252).
char32_t replacement_for(uint32_t number) {
    switch (number) {
    case 0x00: return 0xfffd;
    case 0x0d: return 0x0d;
    case 0x80: return 0x20ac;
    case 0x82: return 0x201a;
    case 0x83: return 0x0192;
    case 0x84: return 0x201e;
    case 0x85: return 0x2026;
    case 0x86: return 0x2020;
    case 0x87: return 0x2021;
    case 0x88: return 0x02c6;
    case 0x89: return 0x2030;
    case 0x8a: return 0x0160;
    case 0x8b: return 0x2039;
    case 0x8c: return 0x0152;
    case 0x8e: return 0x017d;
    case 0x91: return 0x2018;
    case 0x92: return 0x2019;
    case 0x93: return 0x201c;
    case 0x94: return 0x201d;
    case 0x95: return 0x2022;
    case 0x96: return 0x2013;
    case 0x97: return 0x2014;
    case 0x98: return 0x02dc;
    case 0x99: return 0x2122;
    case 0x9a: return 0x0161;
    case 0x9b: return 0x203a;
    case 0x9c: return 0x0153;
    case 0x9e: return 0x017e;
    case 0x9f: return 0x0178;
    // These keep their own number instead of returning 0 (no replacement), since is_dropped would
    // otherwise swallow them with the rest of 0x7f to 0x9f.
    case 0x81: case 0x8d: case 0x8f: case 0x90: case 0x9d: return number;
    default: return 0;
    }
}

// Code points that a reference may not produce: they decode to nothing.
bool is_dropped(uint32_t n) {
    // The last test catches the two final code points of a plane: 0x1ffff & 0xfffe is 0xfffe.
    return (n >= 0x1 && n <= 0x8) || n == 0xb || (n >= 0xe && n <= 0x1f) ||
           (n >= 0x7f && n <= 0x9f) || (n >= 0xfdd0 && n <= 0xfdef) || (n & 0xfffe) == 0xfffe;
}

void append_code_point(QString& out, char32_t c) {
    const char32_t one[] = {c};
    out += QString::fromUcs4(one, 1);
}

const NamedReference* find_named(std::string_view name) {
    const auto* end = std::end(named_references);
    const auto* it = std::lower_bound(std::begin(named_references), end, name,
                                      [](const NamedReference& r, std::string_view n) {
                                          return r.name < n;
                                      });
    return it != end && it->name == name ? it : nullptr;
}

// Takes ASCII digits only; -1 ends the number, as 'a' does in base 10.
int digit_value(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (base == 16 && u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (base == 16 && u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

bool is_name_char(QChar c) {
    const char16_t u = c.unicode();
    return u != '\t' && u != '\n' && u != '\f' && u != ' ' && u != '<' && u != '&' && u != '#' &&
           u != ';';
}

} // namespace

QString decode_html_entities(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&') || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (text.at(j) == QLatin1Char('#')) {
            ++j;
            const bool hex = j < n && (text.at(j) == QLatin1Char('x') || text.at(j) == QLatin1Char('X'));
            if (hex) {
                ++j;
            }
            const qsizetype digits_start = j;
            uint64_t number = 0;
            while (j < n) {
                const int digit = digit_value(text.at(j), hex ? 16 : 10);
                if (digit < 0) {
                    break;
                }
                // Capped at the first value past Unicode, so that a long row of digits cannot
                // overflow and still ends up as U+FFFD below.
                number = std::min<uint64_t>(number * (hex ? 16 : 10) + static_cast<uint64_t>(digit),
                                            0x110000);
                ++j;
            }
            // No digits, as in "&#;" or "&#x": just the '&' goes out and the rest is read as plain
            // text.
            if (j == digits_start) {
                out += c;
                ++i;
                continue;
            }
            if (j < n && text.at(j) == QLatin1Char(';')) {
                ++j;
            }
            const auto num = static_cast<uint32_t>(number);
            // The replacements come first: 150 is 0x96 and gives U+2013, though is_dropped covers
            // that number too.
            if (const char32_t mapped = replacement_for(num); mapped != 0 || num == 0) {
                append_code_point(out, mapped);
            } else if ((num >= 0xd800 && num <= 0xdfff) || num > 0x10ffff) {
                append_code_point(out, 0xfffd);
            } else if (!is_dropped(num)) {
                append_code_point(out, num);
            }
            i = j;
            continue;
        }
        // A name of up to 32 characters, then an optional ';'.
        while (j < n && j - (i + 1) < 32 && is_name_char(text.at(j))) {
            ++j;
        }
        if (j < n && text.at(j) == QLatin1Char(';')) {
            ++j;
        }
        // Includes the ';' if there was one: "copy;" and "copy" are separate names.
        const std::string name = text.mid(i + 1, j - i - 1).toStdString();
        if (const NamedReference* ref = find_named(name)) {
            out += QString::fromUcs4(ref->value.data(), static_cast<qsizetype>(ref->value.size()));
            i = j;
            continue;
        }
        // The longest legacy name that starts the run, the rest kept.
        bool found = false;
        // "&notit;" gives the run "notit;", which is no name; cutting from the end reaches "not",
        // so the result is the not sign and "it;". An empty run, as in "& ", skips the loop.
        for (std::size_t len = name.size() > 0 ? name.size() - 1 : 0; len > 0; --len) {
            if (const NamedReference* ref = find_named(std::string_view(name).substr(0, len))) {
                out += QString::fromUcs4(ref->value.data(), static_cast<qsizetype>(ref->value.size()));
                out += QString::fromStdString(name.substr(len));
                found = true;
                break;
            }
        }
        if (!found) {
            out += QLatin1Char('&');
            out += QString::fromStdString(name);
        }
        i = j;
    }
    return out;
}

// Works in one pass, so the '&' of an inserted "&lt;" is not escaped again; text that comes in
// escaped is escaped a second time. Single quotes stay, so attribute values have to stand in
// double quotes.
QString escape_html(const QString& text) {
    const auto special = [](QChar c) {
        return c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
               c == QLatin1Char('"');
    };
    // Most ids, titles and addresses have nothing to escape: share the text.
    if (std::none_of(text.begin(), text.end(), special)) {
        return text;
    }
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace tavrin
