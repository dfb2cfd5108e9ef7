// Converts one pathological input once, for counting the work under
// callgrind: markdown_work (ours|bare) CASE N. The functions that do the work
// are named so that callgrind can count them alone.
#include "services/markdown/converter.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The converted text is prefix, then unit N times, then suffix: "brackets" with N = 3 gives
// "[[[a". Only the middle grows with N, so counts for two sizes can be compared.
struct Case {
    const char* name;
    const char* prefix;
    const char* unit;
    const char* suffix;
};

// main runs the first entry whose name matches, so names must be unique: a second entry of the
// same name would be listed but never run.
const Case cases[] = {
    {"nested-emphasis", "", "*a **a ", "b"},
    {"unmatched-openers", "", "*a_ ", ""},
    {"brackets", "", "[", "a"},
    {"nested-quotes", "", "> ", "a"},
    {"html-comments", "a", "<!--", ""},
    {"link-openers", "", "]([\n", ""},
    {"unmatched-dollars", "", "$a ", ""},
    {"unmatched-display-dollars", "", "$$a ", ""},
    {"unmatched-paren-math", "", "\\(a ", ""},
    {"equal-headings", "", "# t\n", ""},
    {"definition-lines", "", "t\n: d\n", ""},
    {"attribute-lists", "", "*a*{: .b } ", ""},
    {"abbreviations", "", "*[A]: b\nA ", ""},
    {"open-braces", "", "{a ", "}"},
    {"attribute-lists-without-colon", "", "*a*{.b #c d='e'} ", ""},
    {"attribute-lists-as-text", "", "a*{: \"c\"} ", ""},
    {"attribute-list-lines", "", "a\n{.b}\n\n", ""},
    {"unclosed-markdown-blocks", "", "<div markdown=\"1\">\n\n", "</div>\n"},
    {"markdown-blocks", "", "<div markdown=\"1\">\na\n\nb\n</div>\n\n", ""},
};

} // namespace

// The plain C symbol and noinline keep this a call of its own, apart from main's building of the
// input. The converter is made inside, so its construction is counted too.
extern "C" __attribute__((noinline)) void measure_ours(const QString& text) {
    tavrin::markdown::Converter converter;
    converter.convert(text);
}

// The copy into a std::string falls inside the count; the conversion to UTF-8 does not, since main
// does it before the call.
extern "C" __attribute__((noinline)) void measure_bare(const QByteArray& text) {
    tavrin::markdown::Converter::bare_cmark_html(text.toStdString());
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : cases) {
            std::printf("%s\n", c.name);
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: markdown_work (ours|bare) CASE N | --list\n");
        return 2;
    }
    for (const Case& c : cases) {
        if (std::strcmp(c.name, argv[2]) != 0) {
            continue;
        }
        // atoi gives 0 for text that does not start with a number, and repeated() gives an empty
        // string for counts below 1, so such an N leaves just prefix and suffix.
        const QString text = QString::fromUtf8(c.prefix) +
                             QString::fromUtf8(c.unit).repeated(std::atoi(argv[3])) +
                             QString::fromUtf8(c.suffix);
        if (std::strcmp(argv[1], "ours") == 0) {
            measure_ours(text);
        } else {
            measure_bare(text.toUtf8());
        }
        return 0;
    }
    std::fprintf(stderr, "no case %s\n", argv[2]);
    return 2;
}
