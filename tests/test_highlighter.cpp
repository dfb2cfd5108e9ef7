// The Markdown highlighter: each line's looks, its colours in both themes, and colouring across edits.
#include "services/syntax_colours.h"
#include "services/theme.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/markdown_highlighter.h"

#include <QColor>
#include <QPalette>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>

using namespace tavrin;

namespace {

// One letter per look. Headings 5 and 6 look alike, so both read '5'.
constexpr std::pair<MarkdownStyle, char> style_codes[] = {
    {MarkdownStyle::heading1, '1'},    {MarkdownStyle::heading2, '2'},
    {MarkdownStyle::heading3, '3'},    {MarkdownStyle::heading4, '4'},
    {MarkdownStyle::heading5, '5'},    {MarkdownStyle::heading6, '5'},
    {MarkdownStyle::bold, 'b'},        {MarkdownStyle::italic, 'i'},
    {MarkdownStyle::inline_code, 'c'}, {MarkdownStyle::code_fence, 'f'},
    {MarkdownStyle::link, 'l'},        {MarkdownStyle::quote, 'q'},
    {MarkdownStyle::list_marker, 'm'},
};

// The look of each character of a line as one letter of style_codes: '.' for
// the editor's own format and '?' for a format the highlighter does not make.
QString paint(const MarkdownHighlighter& highlighter, const QTextBlock& block) {
    // A block's length counts its paragraph separator, which has no look, hence the minus one. An
    // empty line has length 1 and gives an empty string.
    QString out(block.length() - 1, QLatin1Char('.'));
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        // A range may carry the default format, which looks the same as no range at all, so it
        // reads '.' too.
        char code = range.format == QTextCharFormat() ? '.' : '?';
        // Formats are compared by value and the first equal one wins. Two styles with equal
        // formats can't be told apart here, so they must share a letter, or the second letter
        // would never appear.
        for (const auto& [style, letter] : style_codes) {
            if (highlighter.style_format(style) == range.format) {
                code = letter;
                break;
            }
        }
        for (int i = range.start; i < range.start + range.length; ++i) {
            out[i] = QLatin1Char(code);
        }
    }
    return out;
}

// One string per block from the first to the last, empty lines included, so an index into the
// result is also a block number.
QStringList paints(const MarkdownHighlighter& highlighter, const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        lines.append(paint(highlighter, block));
    }
    return lines;
}

// A document reports its changes, and so has them highlighted, only once it
// has a layout, as an editor's document always has.
void give_layout(QTextDocument& document) {
    // Asking for the layout creates the default one if the document has none; the returned pointer
    // is not needed.
    document.documentLayout();
}

// Counts the lines Qt hands to the highlighter, to see how far an edit
// spreads.
class CountingHighlighter : public MarkdownHighlighter {
public:
    using MarkdownHighlighter::MarkdownHighlighter;
    // Tests set this back to zero just before the step they measure, so that the colouring of the
    // initial text is not counted.
    int lines_highlighted = 0;

protected:
    // Qt calls this once for each block it colours, and goes on to the next block when the state
    // left on this one has changed. The count therefore includes lines reached through a change of
    // fence state.
    void highlightBlock(const QString& text) override {
        ++lines_highlighted;
        MarkdownHighlighter::highlightBlock(text);
    }
};

} // namespace

// Qt Test runs each slot once per row made by the slot of the same name ending in _data, and once
// if there is none. A failed check returns from the slot at once, so any cleanup has to survive an
// early return.
class TestHighlighter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The look of one line, given whether it starts inside a fenced block, and
    // whether the line after it is code.
    void line_looks_data() {
        // The expected string has one letter of style_codes per character of the line, so both
        // must be equally long.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("starts_inside");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("next_inside");

        auto row = [](const char* name, const QString& line, bool inside, const char* expected,
                      bool next_inside) {
            QTest::newRow(name) << line << inside << QString::fromLatin1(expected) << next_inside;
        };
        row("heading 1", "# Title", false, "1111111", false);
        row("heading 2", "## Dos", false, "222222", false);
        row("heading 3", "### Tres", false, "33333333", false);
        row("heading 4", "#### C", false, "444444", false);
        row("heading 5", "##### C", false, "5555555", false);
        row("heading 6", "###### C", false, "55555555", false);
        row("no space after the hash", "#Title", false, "......", false);
        // Seven hashes make no heading, but the rest of the line still gets inline looks: eight
        // plain characters for the hashes and the space, then three for *x*.
        row("seven hashes", "####### *x*", false, "........iii", false);
        // A heading needs some text after the space.
        row("hash alone", "# ", false, "..", false);
        row("heading takes no inline looks", "# a **b** `c` [d](e)", false, "11111111111111111111",
            false);
        // The space after the hashes may be a Unicode one, here and in the next row, not just the
        // ASCII space.
        row("heading after a no-break space", QStringLiteral("#\u00a0Título"), false, "11111111",
            false);
        row("heading after an ideographic space", QStringLiteral("##\u3000T"), false, "2222",
            false);
        // Bold replaces the quote's look on its own five characters, markers included, and the
        // quote resumes after it: 4 + 5 + 2 characters.
        row("quote with bold", "> a **b** c", false, "qqqqbbbbbqq", false);
        row("quote needs a space", ">a", false, "..", false);
        // Where italic and bold overlap, italic takes the whole span, the asterisks of the bold
        // part included.
        row("italic over bold", "*a **b** c*", false, "iiiiiiiiiii", false);
        row("bold beside italic", "**b** *i*", false, "bbbbb.iii", false);
        // Emphasis is found inside inline code as well and replaces the code look there, leaving
        // three code characters on either side.
        row("italic inside inline code", "`a *b* c`", false, "ccciiiccc", false);
        row("inline code", "x `y` z", false, "..ccc..", false);
        row("two code spans", "`a` b `c`", false, "ccc...ccc", false);
        // A link covers the inline code within its text, while code outside the link keeps its own
        // look.
        row("link over inline code", "[`x`](u) `y`", false, "llllllll.ccc", false);
        row("link", "ver [sitio](https://e.org).", false, "....llllllllllllllllllllll.", false);
        row("dash marker", "- item", false, "mm....", false);
        row("star marker", "* item", false, "mm....", false);
        row("plus marker", "+ item", false, "mm....", false);
        row("numbered marker", "12. item", false, "mmmm....", false);
        row("marker needs a space", "-item", false, ".....", false);
        // The marker's look takes in the indentation before it and the space after it: two spaces,
        // the dash and one space make four.
        row("indented marker", "  - sub", false, "mmmm...", false);
        // These are Arabic-Indic digits: a numbered marker takes decimal digits of other scripts
        // too.
        row("marker of other digits", QStringLiteral("\u0661\u0662. x"), false, "mmmm.", false);
        row("marker then bold", "- **x**", false, "mmbbbbb", false);
        // A quoted line gets no marker look, though it does get inline ones, as the quote with
        // bold shows.
        row("quoted marker", "> - x", false, "qqqqq", false);
        row("opening fence", "```", false, "fff", true);
        // The whole line takes the fence look, indentation and language name included: 4 + 3 + 6 =
        // 13 characters.
        row("indented fence with language", "    ```python", false, "fffffffffffff", true);
        row("fence with text after", "```` more", false, "fffffffff", true);
        // The same text as the opening fence; just the state at the start of the line decides
        // whether it opens or closes.
        row("closing fence", "```", true, "fff", false);
        row("tildes are no fence", "~~~", false, "...", false);
        row("backticks inside a line are no fence", "a ```", false, ".....", false);
        row("heading inside a fence", "# no", true, "ffff", true);
        // Inside a fence neither block looks nor inline looks apply.
        row("quote inside a fence", "> **x**", true, "fffffff", true);
        // An empty line has nothing to paint, but it must still pass the fence state on to the
        // next line.
        row("empty line inside a fence", "", true, "", true);
        row("empty line outside", "", false, "", false);
    }

    void line_looks() {
        QFETCH(QString, line);
        QFETCH(bool, starts_inside);
        QFETCH(QString, expected);
        QFETCH(bool, next_inside);

        QTextDocument document;
        give_layout(document);
        MarkdownHighlighter highlighter(&document);
        // The state is set up the way a user would do it, by a real fence on the line before, so
        // the passing of state between blocks is tested too.
        const QString before = starts_inside ? QStringLiteral("```\n") : QString();
        // The text goes in after the highlighter is attached, so it is coloured by the change
        // itself and can be read straight away. The last line is there to show which state the
        // tested line leaves behind.
        document.setPlainText(before + line + QStringLiteral("\nplain"));
        const QStringList looks = paints(highlighter, document);
        // Counted from the end, the tested line is the last but one whether or not a fence line
        // was put before it.
        QCOMPARE(looks[looks.size() - 2], expected);
        QCOMPARE(looks.last(), QString::fromLatin1(next_inside ? "fffff" : "....."));
    }

    // The link rule is matched by hand, in one pass over the line; it must
    // find exactly what its expression finds, bracket soup included.
    void links_match_their_expression_data() {
        QTest::addColumn<QString>("line");
        const char* lines[] = {
            "[a](b)",          "[](b)",           "[a]()",          "[a] (b)",
            "[[a](b)",         "[a[b](c)",        "[a](b)(c)",      "[a](b) [c](d)",
            "[a](b [c](d)",    "[a]](b)",         "[a](b))",        "[a](b",
            "x[a](b)y[c](d",   "[a]([b](c))",     "]](([[",         "[a](b]c)",
            "[a][b](c)",       "[ ](\u00a0)",    "[[[[[[",         "[a](((((",
            "[a](b)[c",        "[a](x) [b]([c](d)",
        };
        for (const char* line : lines) {
            // The line itself names the row, so a failure shows the input at once. It is read as
            // UTF-8 because one line holds a no-break space.
            QTest::newRow(line) << QString::fromUtf8(line);
        }
    }

    void links_match_their_expression() {
        QFETCH(QString, line);
        // Text and target must each hold at least one character. The text may contain '[' and the
        // target may contain '(', so "[[a](b)" matches from its first bracket, at 0 with length 7,
        // and "[a](b))" stops after six characters.
        const QRegularExpression expression(QStringLiteral("\\[[^\\]]+\\]\\(([^)]+)\\)"));
        QList<QPair<int, int>> expected;
        QRegularExpressionMatchIterator it = expression.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            expected.append({int(match.capturedStart()), int(match.capturedLength())});
        }
        QList<QPair<int, int>> found;
        // The other looks a line may get are left out. The links are compared in order, so the
        // styler has to report them from left to right, as the expression's matches come.
        for (const StyledRange& range : MarkdownLineStyler().style_line(line, false).ranges) {
            if (range.style == MarkdownStyle::link) {
                found.append({range.start, range.length});
            }
        }
        QCOMPARE(found, expected);
    }

    // Lines of brackets that never close a link, which an expression tried
    // at every bracket took minutes over, are styled at once.
    void bracket_soup_is_styled_in_one_pass() {
        const MarkdownLineStyler styler;
        // The one closing bracket is followed by no parenthesis, so there is no link, yet a search
        // started afresh at each of the 200000 brackets would read the rest of the line every
        // time.
        const QString brackets(200000, QLatin1Char('['));
        QVERIFY(styler.style_line(brackets + QStringLiteral("]"), false).ranges.empty());
        // Here each piece looks like the start of a link, but no closing parenthesis ever comes.
        const QString opened = QStringLiteral("[a](").repeated(50000);
        QVERIFY(styler.style_line(opened, false).ranges.empty());
        // A single parenthesis at the end completes the very first link, whose target swallows all
        // the later pieces. One range covers the whole line: 4 * 50000 + 1 = 200001 characters.
        const LineStyles closed = styler.style_line(opened + QStringLiteral(")"), false);
        QCOMPARE(closed.ranges.size(), std::size_t(1));
        QCOMPARE(closed.ranges[0].length, int(opened.size()) + 1);
    }

    // The dark theme's formats.
    void formats_data() {
        // The style travels as an int and is cast back in the test.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("foreground"); // empty: not set
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("monospace");
        QTest::addColumn<int>("size_adjustment"); // 0: not set

        // An empty colour or a size of 0 means that the property must be absent from the format,
        // not that it holds an empty or zero value.
        auto row = [](const char* name, MarkdownStyle style, const char* fg, const char* bg,
                      bool bold, bool italic, bool underline, bool mono, int size) {
            QTest::newRow(name) << static_cast<int>(style) << QString::fromLatin1(fg)
                                << QString::fromLatin1(bg) << bold << italic << underline << mono
                                << size;
        };
        using S = MarkdownStyle;
        row("heading 1", S::heading1, "#569cd6", "", true, false, false, false, 6);
        row("heading 2", S::heading2, "#569cd6", "", true, false, false, false, 4);
        row("heading 3", S::heading3, "#569cd6", "", true, false, false, false, 2);
        row("heading 4", S::heading4, "#569cd6", "", true, false, false, false, 0);
        // Headings 5 and 6 have equal formats, which is why paint() can't tell them apart.
        row("heading 5", S::heading5, "#9cdcfe", "", true, false, false, false, 0);
        row("heading 6", S::heading6, "#9cdcfe", "", true, false, false, false, 0);
        row("bold", S::bold, "", "", true, false, false, false, 0);
        row("italic", S::italic, "", "", false, true, false, false, 0);
        row("inline code", S::inline_code, "#ce9178", "#323232", false, false, false, true, 0);
        row("code fence", S::code_fence, "#ce9178", "", false, false, false, true, 0);
        row("link", S::link, "#4ec9b0", "", false, false, true, false, 0);
        row("quote", S::quote, "#b5cea8", "", false, false, false, false, 0);
        row("list marker", S::list_marker, "#9cdcfe", "", false, false, false, false, 0);
    }

    void formats() {
        QFETCH(int, style);
        QFETCH(QString, foreground);
        QFETCH(QString, background);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(bool, monospace);
        QFETCH(int, size_adjustment);

        QTextDocument document;
        // The document needs neither layout nor text, since just the highlighter's formats are
        // read.
        const MarkdownHighlighter highlighter(&document, QStringLiteral("dark"));
        const QTextCharFormat format = highlighter.style_format(static_cast<MarkdownStyle>(style));

        // Whatever is not set shows the editor's own value.
        QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), !foreground.isEmpty());
        if (!foreground.isEmpty()) {
            QCOMPARE(format.foreground().color(), QColor(foreground));
        }
        QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), !background.isEmpty());
        if (!background.isEmpty()) {
            QCOMPARE(format.background().color(), QColor(background));
        }
        // A style that is not bold must not set a normal weight either, because that would
        // override the weight of the editor's own font.
        QCOMPARE(format.hasProperty(QTextFormat::FontWeight), bold);
        if (bold) {
            QCOMPARE(format.fontWeight(), int(QFont::Bold));
        }
        QCOMPARE(format.hasProperty(QTextFormat::FontItalic), italic);
        QCOMPARE(format.fontItalic(), italic);
        // Underline is compared by value alone; a format that does not set it answers false.
        QCOMPARE(format.fontUnderline(), underline);
        // The families are compared in order, since the order is the order of preference. A format
        // without families gives an empty list.
        const QStringList families =
            monospace ? QStringList{"Consolas", "Menlo", "Monaco", "Courier New", "monospace"}
                      : QStringList{};
        QCOMPARE(format.fontFamilies().toStringList(), families);
        // An absent int property reads as 0, so the value check below could not tell "not set"
        // from an explicit 0; this one does.
        QCOMPARE(format.hasProperty(QTextFormat::FontSizeAdjustment), size_adjustment != 0);
        QCOMPARE(format.intProperty(QTextFormat::FontSizeAdjustment), size_adjustment);
    }

    // Every coloured look reads against what is behind it, in both themes:
    // its own ground, or the editor's as the theme's palette gives it.
    void colours_contrast_with_their_ground_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("style");
        using S = MarkdownStyle;
        // Bold and italic set no colours of their own, so their rows measure the editor's text on
        // the editor's ground.
        const std::pair<S, const char*> looks[] = {
            {S::heading1, "heading 1"},
            {S::heading2, "heading 2"},
            {S::heading3, "heading 3"},
            {S::heading4, "heading 4"},
            {S::heading5, "heading 5"},
            {S::heading6, "heading 6"},
            {S::bold, "bold"},
            {S::italic, "italic"},
            {S::inline_code, "inline code"},
            {S::code_fence, "code fence"},
            {S::link, "link"},
            {S::quote, "quote"},
            {S::list_marker, "list marker"},
        };
        // Two themes by thirteen looks give 26 rows.
        for (const char* theme : {"light", "dark"}) {
            for (const auto& [style, name] : looks) {
                QTest::addRow("%s, %s", theme, name)
                    << QString::fromLatin1(theme) << static_cast<int>(style);
            }
        }
    }

    void colours_contrast_with_their_ground() {
        QFETCH(QString, theme);
        QFETCH(int, style);
        // The theme is applied to the whole application, so the running instance must be a
        // QApplication; with a plain QCoreApplication the cast would give null.
        apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()), theme);
        // The guard also runs when the check below fails and returns early, so the dark theme does
        // not leak into the tests that follow.
        const auto restore = qScopeGuard([] {
            apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                        QStringLiteral("light"));
        });
        // Made after the theme is applied, so that its palette is the one a user of that theme
        // would see.
        const QTextEdit editor;
        const auto look = static_cast<MarkdownStyle>(style);
        QTextDocument document;
        const MarkdownHighlighter highlighter(&document, theme);
        const QTextCharFormat format = highlighter.style_format(look);
        // Text and ground fall back separately: a look that sets just a foreground, such as a
        // link, is measured against the editor's own ground.
        const QColor text = format.hasProperty(QTextFormat::ForegroundBrush)
                                ? format.foreground().color()
                                : editor.palette().color(QPalette::Text);
        const QColor ground = format.hasProperty(QTextFormat::BackgroundBrush)
                                  ? format.background().color()
                                  : editor.palette().color(QPalette::Base);
        const double ratio = contrast_ratio(text, ground);
        // The ratio asked for depends on the look. The failure message gives both colours and the
        // ratio to two decimals.
        QVERIFY2(ratio >= required_contrast(look), qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                                  .arg(text.name(), ground.name())
                                                                  .arg(ratio, 0, 'f', 2)));
    }

    // The measure itself, on pairs whose ratios are known.
    void contrast_ratio_measure_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("expected");
        // The expected values agree with the WCAG ratio, (lighter + 0.05) / (darker + 0.05) of the
        // relative luminances: white and black give 1.05 / 0.05 = 21, and equal colours give 1.
        QTest::newRow("black on white") << "#000000"
                                        << "#ffffff" << 21.0;
        QTest::newRow("white on black, either order") << "#ffffff"
                                                      << "#000000" << 21.0;
        QTest::newRow("same colour") << "#777777"
                                     << "#777777" << 1.0;
        QTest::newRow("the old light quote") << "#b5cea8"
                                             << "#ffffff" << 1.70;
        QTest::newRow("the old light heading") << "#569cd6"
                                               << "#ffffff" << 2.95;
    }

    void contrast_ratio_measure() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, expected);
        // The expected ratios are rounded to two decimals, so up to 0.005 of the difference is
        // rounding.
        QVERIFY(std::abs(contrast_ratio(QColor(a), QColor(b)) - expected) < 0.01);
    }

    // Switching the theme colours the text already there, and only a real
    // change does it again.
    void theme_switch_recolours_the_document() {
        QTextDocument document;
        give_layout(document);
        CountingHighlighter highlighter(&document);
        document.setPlainText(QStringLiteral("# A\n> b"));
        // Reads the colour from the layout, that is, what is applied to the text and not just what
        // the highlighter would use next. If no range were there, value(0) would give a default
        // one instead of reading out of bounds.
        const auto heading_colour = [&document] {
            return document.firstBlock().layout()->formats().value(0).format.foreground().color();
        };
        // With no theme given, the highlighter starts in the light one.
        QCOMPARE(heading_colour(),
                 *syntax_colour(MarkdownStyle::heading1, QStringLiteral("light")).foreground);
        // The capital matters to the last check: "dark" afterwards has to count as the same theme,
        // so names must be compared without regard to case.
        highlighter.set_theme(QStringLiteral("Dark"));
        QCOMPARE(heading_colour(), QColor(QStringLiteral("#569cd6")));
        // paint() matches against the highlighter's present formats, so formats left over from the
        // light theme would show as '?'.
        QCOMPARE(paints(highlighter, document), (QStringList{"111", "qqq"}));
        highlighter.lines_highlighted = 0;
        highlighter.set_theme(QStringLiteral("dark"));
        QCOMPARE(highlighter.lines_highlighted, 0);
    }

    // A change of fence state walks on to the following lines until they
    // agree again; any other edit re-colours its own line only.
    void fences_across_edits() {
        QTextDocument document;
        give_layout(document);
        CountingHighlighter highlighter(&document);
        document.setPlainText(QStringLiteral("# A\n```\ncode\n# no\n```\n# B\n- c"));
        // The heading between the fences reads as code, and headings and markers come back after
        // the closing fence.
        const QStringList original{"111", "fff", "ffff", "ffff", "fff", "111", "mm."};
        QCOMPARE(paints(highlighter, document), original);

        highlighter.lines_highlighted = 0;
        // Block 2 is "code"; one step in, the insertion makes it "cxode", which leaves the fence
        // state as it was, so no following line needs colouring again.
        QTextCursor cursor(document.findBlockByNumber(2));
        cursor.movePosition(QTextCursor::NextCharacter);
        cursor.insertText(QStringLiteral("x"));
        QCOMPARE(highlighter.lines_highlighted, 1);
        QCOMPARE(paints(highlighter, document)[2], QStringLiteral("fffff"));

        // An opening fence typed at the top turns the rest inside out.
        QTextCursor(&document).insertText(QStringLiteral("```\n"));
        // The new fence opens a block that the old opening fence now closes. The code lines become
        // plain text and a heading, and the old closing fence opens a block that runs to the end.
        QCOMPARE(paints(highlighter, document),
                 (QStringList{"fff", "fff", "fff", ".....", "1111", "fff", "fff", "fff"}));

        // Undo takes back the fence but not the earlier "x", so the third line still has five
        // characters.
        document.undo();
        QCOMPARE(paints(highlighter, document),
                 (QStringList{"111", "fff", "fffff", "ffff", "fff", "111", "mm."}));

        // Without its closing fence the block runs to the end.
        QTextCursor closing(document.findBlockByNumber(4));
        // For a block that is not the first, this selection takes in the separator before it, so
        // the line itself goes and no empty one stays: seven lines become six.
        closing.select(QTextCursor::BlockUnderCursor);
        closing.removeSelectedText();
        QCOMPARE(paints(highlighter, document),
                 (QStringList{"111", "fff", "fffff", "ffff", "fff", "fff"}));
    }

    // A document with an odd number of fences shows everything after the last
    // one as code, and a long fenced block costs one line per keystroke.
    void long_fenced_block() {
        // The single fence is left open on purpose, so the 2000 lines after it, each of which
        // would be a heading with bold, are all code.
        QStringList lines{QStringLiteral("# Top"), QStringLiteral("```")};
        for (int i = 0; i < 2000; ++i) {
            lines.append(QStringLiteral("# line %1 with **bold**").arg(i));
        }
        QTextDocument document;
        give_layout(document);
        CountingHighlighter highlighter(&document);
        document.setPlainText(lines.join(QLatin1Char('\n')));
        // One heading, one fence and 2000 lines make 2002, each coloured at least once. This also
        // proves that the counter works, before a count as low as 1 is relied on below.
        QVERIFY(highlighter.lines_highlighted >= 2002);
        QCOMPARE(paint(highlighter, document.lastBlock()),
                 QString(document.lastBlock().length() - 1, QLatin1Char('f')));

        highlighter.lines_highlighted = 0;
        // If the edit changed the state passed on, the colouring could run through all the lines
        // from block 1000 to block 2001, 1002 in all.
        QTextCursor cursor(document.findBlockByNumber(1000));
        cursor.insertText(QStringLiteral("y"));
        QCOMPARE(highlighter.lines_highlighted, 1);
    }

    void editor_colours_its_document() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nota.md"));
        tavrin::testing::write_bytes(path, "# Título\n\n```\n# código\n```\n");
        // Clears the stored settings before the editor is made, so that nothing an earlier test
        // saved carries over.
        QSettings().clear();
        EditorSubWindow editor(path);
        // A highlighter made on a document becomes its child object, so it can be found without
        // the editor giving access to it.
        auto* highlighter = editor.editor()->document()->findChild<MarkdownHighlighter*>();
        QVERIFY(highlighter != nullptr);
        // The newline that ends the file leaves an empty last block, hence six entries for five
        // lines of text.
        QCOMPARE(paints(*highlighter, *editor.editor()->document()),
                 (QStringList{"11111111", "", "fff", "ffffffff", "fff", ""}));
        // Colouring changes formats and not text, so a file just opened must not count as
        // modified.
        QVERIFY(!editor.is_modified());
    }

    // A large file's document is made and coloured off the window's thread;
    // it arrives coloured, fence state far down included, and goes on
    // colouring what is typed.
    void large_editor_colours_its_document() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("grande.md"));
        QByteArray text = "# Título\n";
        // The size here is in UTF-8 bytes while the threshold is in characters. The accented
        // letter in the heading takes two bytes, and the extra 100 more than makes up for that.
        while (text.size() < background_load_chars + 100) {
            text += "- punto con **negrita**\n";
        }
        // The fence comes at the very end and is never closed, so its state has to hold at the far
        // end of the document.
        text += "```\n# código\n";
        tavrin::testing::write_bytes(path, text);
        QSettings().clear();
        EditorSubWindow editor(path);
        // Waits while the event loop runs, which the loading needs to deliver its result. The
        // document is fetched after this, since the one there during loading may not be the one
        // that arrives.
        QTRY_VERIFY(!editor.is_loading());
        QTextDocument* document = editor.editor()->document();
        auto* highlighter = document->findChild<MarkdownHighlighter*>();
        QVERIFY(highlighter != nullptr);
        QCOMPARE(paint(*highlighter, document->firstBlock()), QStringLiteral("11111111"));
        // Two characters of marker, ten plain ones and eleven of bold with its asterisks.
        QCOMPARE(paint(*highlighter, document->findBlockByNumber(1)),
                 QStringLiteral("mm..........bbbbbbbbbbb"));
        // The text ends in a newline, so the last block is empty and the code line is the one
        // before it.
        const QTextBlock last = document->lastBlock().previous();
        QCOMPARE(paint(*highlighter, last), QStringLiteral("ffffffff"));

        // Typed at the start of the line, the hashes turn it into a level 2 heading: 3 + 23 = 26
        // characters in one look, with neither marker nor bold left.
        QTextCursor cursor(document->findBlockByNumber(1));
        cursor.insertText(QStringLiteral("## "));
        QCOMPARE(paint(*highlighter, document->findBlockByNumber(1)),
                 QString(26, QLatin1Char('2')));
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
TAVRIN_TEST_MAIN(TestHighlighter)
#include "test_highlighter.moc"
