/*
 * Picks the prose out of Markdown lines and the words in it worth checking. find_prose takes one
 * line and the state the line before it left, so lines must be read in order, each call's next
 * state feeding the following one. It settles block matters first, then InlineScan cuts out code,
 * math, links and tags, leaving spans in line coordinates. checkable_words splits those spans into
 * words. The remaining functions normalise a word for look-up, choose default languages and name
 * them for display.
 */
#include "services/spelling.h"

#include "services/markdown/attribute_lists.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tavrin {

namespace {

// Layout of ProseState::packed: the block in bits 0 to 2, then one bit per flag, worth 8, 16 and
// 32. Block values must stay within 0 to 7, or they would run into after_blank_bit.
constexpr int block_bits = 3;
constexpr int after_blank_bit = 1 << block_bits;
constexpr int after_code_bit = 1 << (block_bits + 1);
constexpr int in_list_bit = 1 << (block_bits + 2);

QRegularExpression rule(const QString& pattern) {
    // With Unicode properties, \w and \s also cover accented letters and non-ASCII spaces.
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

// The end of the match that starts exactly at `at`, or -1.
int match_end(const QRegularExpression& expression, const QString& line, int at) {
    // Without the anchor the search would run on and return a match further along the line.
    const QRegularExpressionMatch match = expression.match(
        line, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() ? static_cast<int>(match.capturedEnd()) : -1;
}

const QRegularExpression& autolink() {
    static const QRegularExpression expression =
        rule(QStringLiteral("<(?:[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\\s<>]*|[^\\s<>@]+@[^\\s<>]+)>"));
    return expression;
}

const QRegularExpression& html_tag() {
    // A letter must follow "<" or "</", so "a < b" is no tag. Quoted attribute values may hold ">"
    // without ending it.
    static const QRegularExpression expression = rule(QStringLiteral(
        "</?[A-Za-z][A-Za-z0-9-]*(?:\\s+[A-Za-z_:][A-Za-z0-9_.:-]*"
        "(?:\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s\"'=<>`]+))?)*\\s*/?>"));
    return expression;
}

const QRegularExpression& character_reference() {
    // Tests the shape only: an unknown name between "&" and ";" matches as well.
    static const QRegularExpression expression = rule(
        QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    return expression;
}

// Web addresses and e-mail addresses written out in the text.
const QRegularExpression& bare_address() {
    // The lookbehind stops a match from starting in the middle of a word. The first form runs on
    // to a space or angle bracket, taking punctuation with it; the e-mail form stops at brackets,
    // quotes and commas.
    static const QRegularExpression expression = rule(QStringLiteral(
        "(?<![\\w@.])(?:(?:[A-Za-z][A-Za-z0-9+.-]*://|www\\.|mailto:)[^\\s<>]+"
        "|[^\\s<>()\\[\\]{}@,;:\"'`]+@[^\\s<>()\\[\\]{}@,;:\"'`]+\\.[^\\s<>()\\[\\]{}@,;:\"'`]+)"));
    return expression;
}

std::vector<TextSpan> find_addresses(const QString& line, int from) {
    std::vector<TextSpan> found;
    // Each form of the pattern needs one of these four strings, so lines without them skip the
    // costlier regular expression.
    if (!line.contains(QLatin1Char('@')) && !line.contains(QLatin1String("://")) &&
        !line.contains(QLatin1String("www.")) && !line.contains(QLatin1String("mailto:"))) {
        return found;
    }
    QRegularExpressionMatchIterator it = bare_address().globalMatch(line, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        found.push_back({static_cast<int>(match.capturedStart()),
                         static_cast<int>(match.capturedLength())});
    }
    return found;
}

// Returns the indent in columns and sets *first_text to the index of the first other character;
// the two differ when there are tabs. On a blank line the index is the line's length.
int indent_columns(const QString& line, int* first_text) {
    int columns = 0;
    int i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == QLatin1Char(' ')) {
            ++columns;
        } else if (line[i] == QLatin1Char('\t')) {
            // A tab runs to the next multiple of 4: after one space it adds 3, giving 4, and at
            // column 4 it adds 4.
            columns += 4 - columns % 4;
        } else {
            break;
        }
    }
    *first_text = i;
    return columns;
}

bool is_list_item(QStringView body) {
    // The space after the marker keeps "**negrita**" and "-5" from counting as items.
    if (body.size() >= 2 && (body[0] == u'-' || body[0] == u'*' || body[0] == u'+') &&
        body[1].isSpace()) {
        return true;
    }
    int i = 0;
    // At most nine digits are read; a tenth is then found where "." or ")" must be, and the test
    // fails.
    while (i < body.size() && i < 9 && body[i].isDigit()) {
        ++i;
    }
    return i > 0 && i + 1 < body.size() && (body[i] == u'.' || body[i] == u')') &&
           body[i + 1].isSpace();
}

// "[label]: destination", which shows nothing; footnotes ("[^label]: ...")
// are prose after their label.
bool is_reference_definition(QStringView body) {
    if (!body.startsWith(u'[') || body.startsWith(u"[^")) {
        return false;
    }
    const qsizetype close = body.indexOf(u']');
    // close > 1 demands a label: in "[]:" the bracket closes at index 1.
    return close > 1 && close + 1 < body.size() && body[close + 1] == u':';
}

// Skips the inline constructs that are not prose from `from` on, adding the
// stretches between them to out.prose. A construct left open at the line's
// end (display math, a comment) sets the block the next line starts in.
class InlineScan {
public:
    InlineScan(const QString& line, int from, ProseLine& out)
        : line_(line), n_(static_cast<int>(line.size())), out_(out), prose_start_(from), i_(from),
          addresses_(find_addresses(line, from)) {}

    void run() {
        while (i_ < n_) {
            // Drops addresses that lie inside a construct already skipped, such as a link's
            // destination or a code span.
            while (next_address_ < addresses_.size() && addresses_[next_address_].start < i_) {
                ++next_address_;
            }
            // An address is skipped whole before step can give its characters a Markdown meaning.
            if (next_address_ < addresses_.size() && addresses_[next_address_].start == i_) {
                skip(i_, addresses_[next_address_].end());
                continue;
            }
            if (!step()) {
                break;
            }
        }
        // When step returned false it had already skipped to n_, so nothing is added here.
        if (prose_start_ < n_) {
            out_.prose.push_back({prose_start_, n_ - prose_start_});
        }
    }

private:
    // Handles the character at i_; false when the rest of the line is not
    // prose.
    bool step() {
        // Each branch moves i_ forward, which is what ends the loop in run.
        const QChar c = line_[i_];
        switch (c.unicode()) {
        case u'\\':
            return escape();
        case u'`':
            code_span();
            return true;
        case u'$':
            return math();
        case u'<':
            return angle();
        case u']':
            after_bracket();
            return true;
        case u'[':
            // A footnote mark "[^1]" is skipped whole. Any other "[" is just stepped over, so a
            // link's text stays prose and after_bracket deals with what follows its "]".
            if (at(i_ + 1) == u'^') {
                const int close = index_of(QStringLiteral("]"), i_ + 2);
                if (close > 0) {
                    skip(i_, close + 1);
                    return true;
                }
            }
            ++i_;
            return true;
        case u'{': {
            const int close = index_of(QStringLiteral("}"), i_ + 1);
            // Braces hide their content only if it parses as an attribute list; otherwise just the
            // "{" is passed and the text inside is read on.
            if (close > 0 && markdown::parse_attribute_list(line_.mid(i_ + 1, close - i_ - 1))) {
                skip(i_, close + 1);
            } else {
                ++i_;
            }
            return true;
        }
        case u'&':
            skip_match(character_reference());
            return true;
        default:
            ++i_;
            return true;
        }
    }

    bool escape() {
        const char16_t next = at(i_ + 1);
        if (next == u'(' || next == u'[') {
            const int close = index_of(next == u'(' ? QStringLiteral("\\)") : QStringLiteral("\\]"),
                                       i_ + 2);
            if (close >= 0) {
                skip(i_, close + 2);
                return true;
            }
            // An unclosed "\[" opens a block only when nothing but space stands before it on the
            // line.
            if (next == u'[' && QStringView(line_).left(i_).trimmed().isEmpty()) {
                skip(i_, n_);
                out_.next.block = ProseBlock::bracket_math;
                return false;
            }
        }
        // Passes the escaped character too, so that "\$" or an escaped backtick opens nothing. A
        // backslash at the line's end leaves i_ at n_ + 1, which run takes as the end.
        i_ += 2;
        return true;
    }

    // A run of backticks is closed only by a run of the same length. With two backticks, a, one
    // backtick, b, two backticks, the single one at index 3 is passed and the pair at index 5
    // closes, skipping 0 to 7.
    void code_span() {
        const int run = run_length(i_, u'`');
        int j = i_ + run;
        while (j < n_) {
            const int close = index_of(QStringLiteral("`"), j);
            if (close < 0) {
                break;
            }
            const int length = run_length(close, u'`');
            if (length == run) {
                skip(i_, close + length);
                return;
            }
            j = close + length;
        }
        // Nothing closes it: the whole run is passed, so its later backticks are not tried as
        // shorter openers.
        i_ += run;
    }

    bool math() {
        if (at(i_ + 1) == u'$') {
            const int close = index_of(QStringLiteral("$$"), i_ + 2);
            if (close >= 0) {
                skip(i_, close + 2);
                return true;
            }
            // Left open, "$$" hides the rest of the line wherever it stands, and the next line
            // starts inside the block.
            skip(i_, n_);
            out_.next.block = ProseBlock::display_math;
            return false;
        }
        // "$x$": no space inside either delimiter, and no digit right after
        // the closing one, so that prices ("$5 o $10") stay text.
        const char16_t first = at(i_ + 1);
        if (first != 0 && !QChar(first).isSpace()) {
            // Starting at i_ + 2 requires at least one character between the delimiters. In
            // "$5-$10" the second "$" follows a "-" but has a 1 after it, so it closes nothing.
            for (int j = i_ + 2; j < n_; ++j) {
                if (line_[j] == u'$' && line_[j - 1] != u'\\' && !line_[j - 1].isSpace() &&
                    !QChar(at(j + 1)).isDigit()) {
                    skip(i_, j + 1);
                    return true;
                }
            }
        }
        ++i_;
        return true;
    }

    bool angle() {
        // Comments are tested first because they alone can stay open into the next line.
        if (QStringView(line_).mid(i_).startsWith(u"<!--")) {
            const int close = index_of(QStringLiteral("-->"), i_ + 4);
            if (close >= 0) {
                skip(i_, close + 3);
                return true;
            }
            skip(i_, n_);
            out_.next.block = ProseBlock::html_comment;
            return false;
        }
        int end = match_end(autolink(), line_, i_);
        if (end < 0) {
            end = match_end(html_tag(), line_, i_);
        }
        // Only the tag itself goes: "<b>hola</b>" leaves the span at 3 with length 4.
        if (end > 0) {
            skip(i_, end);
        } else {
            ++i_;
        }
        return true;
    }

    // "](destination)" and "][label]": the link's text before stays prose.
    void after_bracket() {
        const char16_t next = at(i_ + 1);
        if (next == u'(') {
            // Counts nested parentheses, so "](a(b)c)" ends at the last one; a backslash takes the
            // next character out of the count.
            int depth = 0;
            for (int j = i_ + 1; j < n_; ++j) {
                if (line_[j] == u'\\') {
                    ++j;
                } else if (line_[j] == u'(') {
                    ++depth;
                } else if (line_[j] == u')' && --depth == 0) {
                    skip(i_ + 1, j + 1);
                    return;
                }
            }
        } else if (next == u'[') {
            const int close = index_of(QStringLiteral("]"), i_ + 2);
            if (close > 0) {
                skip(i_ + 1, close + 1);
                return;
            }
        }
        // No destination or label closes on this line, so what follows is read as ordinary text.
        ++i_;
    }

    void skip_match(const QRegularExpression& expression) {
        const int end = match_end(expression, line_, i_);
        if (end > 0) {
            skip(i_, end);
        } else {
            ++i_;
        }
    }

    // Ends the current stretch of prose at `from` and starts the next at `to`. Calls come left to
    // right, so the spans are in order and do not overlap.
    void skip(int from, int to) {
        // Two constructs side by side add no empty span.
        if (from > prose_start_) {
            out_.prose.push_back({prose_start_, from - prose_start_});
        }
        prose_start_ = std::max(prose_start_, to);
        i_ = to;
    }

    // Gives 0 past the end, so callers can look ahead without a bounds test; i must not be
    // negative.
    char16_t at(int i) const { return i < n_ ? line_[i].unicode() : char16_t(0); }

    int index_of(const QString& what, int from) const {
        return static_cast<int>(line_.indexOf(what, from));
    }

    int run_length(int from, char16_t c) const {
        int j = from;
        while (j < n_ && line_[j] == c) {
            ++j;
        }
        return j - from;
    }

    const QString& line_;
    const int n_;
    ProseLine& out_;
    int prose_start_;
    int i_;
    std::vector<TextSpan> addresses_;
    // Only moves forward, relying on find_addresses returning its matches from left to right.
    std::size_t next_address_ = 0;
};

void scan_inline(const QString& line, int from, ProseLine& out) {
    InlineScan(line, from, out).run();
}

// The line of a block that stays open across lines: its end closes it and
// the rest of the line is read as text.
void close_on(const QString& line, const QString& closer, ProseLine& out) {
    const int close = static_cast<int>(line.indexOf(closer));
    // Still inside the block: out.next keeps the state the line began with, and no prose is added.
    if (close < 0) {
        return;
    }
    // Must come before the scan, which may open a new block on the same line: after "--> a <!--"
    // the next line has to start in a comment again.
    out.next.block = ProseBlock::text;
    out.next.after_blank = false;
    scan_inline(line, close + static_cast<int>(closer.size()), out);
}

bool starts_fence(QStringView body, char16_t c) {
    return body.size() >= 3 && body[0] == c && body[1] == c && body[2] == c;
}

// Reads a line that starts outside any open block. `state` is what the previous line left and
// out.next what the following one gets. The order of the tests matters: indented code is settled
// before fences and list items, so a marker inside it has no effect.
void text_line(const QString& line, const ProseState& state, bool first_line, ProseLine& out) {
    int first_text = 0;
    const int indent = indent_columns(line, &first_text);
    const QStringView body = QStringView(line).mid(first_text);
    if (body.trimmed().isEmpty()) {
        // in_list is left alone, since a blank line by itself does not end a list.
        out.next.after_blank = true;
        out.next.after_code = false;
        return;
    }
    out.next.after_blank = false;
    out.next.after_code = false;
    if (first_line && QStringView(line).trimmed() == u"---" && indent == 0) {
        out.next.block = ProseBlock::front_matter;
        return;
    }
    // Four columns mean code only after a blank line or more code; elsewhere the line continues a
    // paragraph, and in a list it belongs to the item. after_code lets the next indented line go
    // on as code.
    if (indent >= 4 && (state.after_blank || state.after_code) && !state.in_list) {
        out.next.after_code = true;
        return;
    }
    if (starts_fence(body, u'`') || starts_fence(body, u'~')) {
        // The fence line is not scanned, so a language name after it is not taken for prose.
        out.next.block = body[0] == u'`' ? ProseBlock::backtick_fence : ProseBlock::tilde_fence;
        return;
    }
    if (is_list_item(body)) {
        out.next.in_list = true;
    } else if ((indent == 0 && state.after_blank) || body.startsWith(u'#')) {
        out.next.in_list = false;
    }
    if (indent < 4 && is_reference_definition(body)) {
        return;
    }
    scan_inline(line, 0, out);
}

bool is_word_char(QChar c) {
    // Marks keep a letter and its separate combining accent together. The underscore keeps
    // "mi_variable" in one piece, which judged then rejects whole.
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// Joins the parts of one word: "don't", "bien-estar", "archivo.txt".
bool is_joiner(QChar c) {
    return c == u'\'' || c == u'\u2019' || c == u'-' || c == u'.';
}

bool judged(QStringView word, bool after_backslash) {
    if (after_backslash) {
        return false; // a TeX or escape command
    }
    // Digits, underscores and dots point to identifiers, versions and file names. A word with no
    // lower-case letter, such as "ONU", is not checked either, while "Madrid" is.
    bool lower = false;
    for (const QChar c : word) {
        if (c.isDigit() || c == u'_' || c == u'.') {
            return false;
        }
        lower = lower || c.isLower();
    }
    return lower;
}

} // namespace

int ProseState::packed() const {
    // A block of value 2 with after_blank and in_list set gives 2 + 8 + 32 = 42.
    return static_cast<int>(block) | (after_blank ? after_blank_bit : 0) |
           (after_code ? after_code_bit : 0) | (in_list ? in_list_bit : 0);
}

ProseState ProseState::unpacked(int packed) {
    ProseState state;
    const int block_value = packed & ((1 << block_bits) - 1);
    // Values above html_comment are read as text, so that enumerator must keep the highest value,
    // or later ones would be lost here.
    state.block = block_value <= static_cast<int>(ProseBlock::html_comment)
                      ? static_cast<ProseBlock>(block_value)
                      : ProseBlock::text;
    state.after_blank = (packed & after_blank_bit) != 0;
    state.after_code = (packed & after_code_bit) != 0;
    state.in_list = (packed & in_list_bit) != 0;
    return state;
}

ProseLine find_prose(const QString& line, ProseState state, bool first_line) {
    ProseLine out;
    // Starting from a copy means a line that closes nothing passes its open block on unchanged.
    out.next = state;
    switch (state.block) {
    case ProseBlock::backtick_fence:
    case ProseBlock::tilde_fence: {
        int first_text = 0;
        indent_columns(line, &first_text);
        // Only the character that opened the fence can close it; the other kind is content.
        const char16_t fence = state.block == ProseBlock::backtick_fence ? u'`' : u'~';
        if (starts_fence(QStringView(line).mid(first_text), fence)) {
            out.next = ProseState{};
            // The closing fence is not a blank line, so indented text right after it is not code.
            // The list around the fence goes on.
            out.next.after_blank = false;
            out.next.in_list = state.in_list;
        }
        return out;
    }
    case ProseBlock::front_matter: {
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed == u"---" || trimmed == u"...") {
            out.next = ProseState{};
        }
        return out;
    }
    case ProseBlock::display_math:
        close_on(line, QStringLiteral("$$"), out);
        return out;
    case ProseBlock::bracket_math:
        close_on(line, QStringLiteral("\\]"), out);
        return out;
    case ProseBlock::html_comment:
        close_on(line, QStringLiteral("-->"), out);
        return out;
    case ProseBlock::text:
        break;
    }
    // Only lines outside a block get here, so front matter cannot open within one.
    text_line(line, state, first_line, out);
    return out;
}

std::vector<TextSpan> checkable_words(const QString& line, const std::vector<TextSpan>& prose) {
    std::vector<TextSpan> words;
    for (const TextSpan& span : prose) {
        // Spans that reach past the line are cut to its length.
        const int end = std::min(span.end(), static_cast<int>(line.size()));
        int i = span.start;
        while (i < end) {
            if (!is_word_char(line[i])) {
                ++i;
                continue;
            }
            const int start = i;
            // A joiner counts only between two word characters: "bien-estar" is one word, while
            // "casa." ends before its dot.
            while (i < end && (is_word_char(line[i]) ||
                               (is_joiner(line[i]) && i + 1 < end && is_word_char(line[i + 1])))) {
                ++i;
            }
            // Looks at the line, not the span, because the backslash may lie outside the span.
            const bool after_backslash = start > 0 && line[start - 1] == u'\\';
            if (judged(QStringView(line).mid(start, i - start), after_backslash)) {
                words.push_back({start, i - start});
            }
        }
    }
    return words;
}

QString dictionary_form(const QString& word) {
    QString form = word;
    // Dictionary look-ups and the personal and ignored sets then treat both apostrophes alike. The
    // typographic one is also missing from ISO-8859-1, where encode would fail. The length does
    // not change.
    form.replace(QChar(0x2019), QLatin1Char('\''));
    return form;
}

QStringList default_spell_languages(const QStringList& installed, const QString& locale_name) {
    // The whole locale name must be installed: "es_MX" without its dictionary falls through to
    // es_ES, as does any non-Spanish locale.
    if (locale_name.startsWith(QLatin1String("es_")) && installed.contains(locale_name)) {
        return {locale_name};
    }
    if (installed.contains(QStringLiteral("es_ES"))) {
        return {QStringLiteral("es_ES")};
    }
    return {};
}

QString language_display_name(const QString& code) {
    static const QHash<QString, QString> languages = {
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("en"), QStringLiteral("Inglés")},
        {QStringLiteral("fr"), QStringLiteral("Francés")},
        {QStringLiteral("de"), QStringLiteral("Alemán")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Portugués")},
        {QStringLiteral("ca"), QStringLiteral("Catalán")},
        {QStringLiteral("gl"), QStringLiteral("Gallego")},
        {QStringLiteral("eu"), QStringLiteral("Euskera")},
        {QStringLiteral("nl"), QStringLiteral("Neerlandés")},
    };
    static const QHash<QString, QString> countries = {
        {QStringLiteral("ES"), QStringLiteral("España")},
        {QStringLiteral("MX"), QStringLiteral("México")},
        {QStringLiteral("AR"), QStringLiteral("Argentina")},
        {QStringLiteral("BO"), QStringLiteral("Bolivia")},
        {QStringLiteral("CL"), QStringLiteral("Chile")},
        {QStringLiteral("CO"), QStringLiteral("Colombia")},
        {QStringLiteral("CR"), QStringLiteral("Costa Rica")},
        {QStringLiteral("CU"), QStringLiteral("Cuba")},
        {QStringLiteral("DO"), QStringLiteral("República Dominicana")},
        {QStringLiteral("EC"), QStringLiteral("Ecuador")},
        {QStringLiteral("GT"), QStringLiteral("Guatemala")},
        {QStringLiteral("HN"), QStringLiteral("Honduras")},
        {QStringLiteral("NI"), QStringLiteral("Nicaragua")},
        {QStringLiteral("PA"), QStringLiteral("Panamá")},
        {QStringLiteral("PE"), QStringLiteral("Perú")},
        {QStringLiteral("PR"), QStringLiteral("Puerto Rico")},
        {QStringLiteral("PY"), QStringLiteral("Paraguay")},
        {QStringLiteral("SV"), QStringLiteral("El Salvador")},
        {QStringLiteral("US"), QStringLiteral("Estados Unidos")},
        {QStringLiteral("UY"), QStringLiteral("Uruguay")},
        {QStringLiteral("VE"), QStringLiteral("Venezuela")},
        {QStringLiteral("GB"), QStringLiteral("Reino Unido")},
        {QStringLiteral("AU"), QStringLiteral("Australia")},
        {QStringLiteral("CA"), QStringLiteral("Canadá")},
        {QStringLiteral("FR"), QStringLiteral("Francia")},
        {QStringLiteral("DE"), QStringLiteral("Alemania")},
        {QStringLiteral("IT"), QStringLiteral("Italia")},
        {QStringLiteral("PT"), QStringLiteral("Portugal")},
        {QStringLiteral("BR"), QStringLiteral("Brasil")},
    };
    const QStringList parts = code.split(QLatin1Char('_'));
    const QString language = languages.value(parts.value(0));
    if (language.isEmpty()) {
        // An unknown language shows the whole code, even if its country is known.
        return code;
    }
    if (parts.size() < 2) {
        return language;
    }
    // An unknown country keeps its code: "es_ZZ" gives "Español (ZZ)". Parts after the second are
    // ignored, so "ca_ES_valencia" gives "Catalán (España)".
    const QString country = countries.value(parts.value(1), parts.value(1));
    return QStringLiteral("%1 (%2)").arg(language, country);
}

} // namespace tavrin
