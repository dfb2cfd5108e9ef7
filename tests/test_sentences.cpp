// The rules of focus mode's units and looks: where sentences and paragraphs
// end, the faded colour, the stored modes and the full-screen column.
#include "services/sentences.h"
#include "services/syntax_colours.h"
#include "services/writing_modes.h"
#include "test_main.h"

#include <QSettings>

using namespace tavrin;

// Runs table-driven Qt tests over the sentence and paragraph splitters, the fading of text
// colours, the stored writing modes and the side margin of the text column. A slot whose name ends
// in _data fills a table, and the slot of the same name without that ending then runs once for
// each row, fetching the columns by their names. The column names in a pair must therefore match,
// and so must their types. The tests of the stored modes share the application's QSettings store,
// which is emptied before each run. saved_modes_read_back has no table, as it checks a single
// round trip from saving to loading.
class TestSentences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every row, not just once per slot. Without it, a width left by one
    // row would be read by a row that stores none and expects the default.
    void init() { QSettings().clear(); }

    void splits_sentences_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        // Builds the expected list from UTF-8 literals, because the accented letters and opening
        // marks take more than one byte each.
        const auto list = [](std::initializer_list<const char*> items) {
            QStringList out;
            for (const char* item : items) {
                out << QString::fromUtf8(item);
            }
            return out;
        };
        QTest::newRow("two plain") << QStringLiteral("Hola. Adiós.") << list({"Hola.", "Adiós."});
        QTest::newRow("question alone") << QStringLiteral("¿Vienes?") << list({"¿Vienes?"});
        QTest::newRow("question and answer")
            << QStringLiteral("¿Vienes? Sí.") << list({"¿Vienes?", "Sí."});
        QTest::newRow("exclamation then question")
            << QStringLiteral("¡Qué frío! ¿Cerramos?") << list({"¡Qué frío!", "¿Cerramos?"});
        // The stop of "Sr." comes before a capital, as a real end would, so only the abbreviation
        // keeps the question whole.
        QTest::newRow("abbreviation inside a question")
            << QStringLiteral("¿Viene el Sr. López? Creo que no.")
            << list({"¿Viene el Sr. López?", "Creo que no."});
        // The stop after "Ana" has a space and a capital behind it and would end a sentence
        // elsewhere. The open "¿" holds it back until its "?" arrives.
        QTest::newRow("open question holds its full stops")
            << QStringLiteral("¿Vienes con Ana. La de arriba? No.")
            << list({"¿Vienes con Ana. La de arriba?", "No."});
        // The "¿" does not start a new sentence when it opens midway: the words before it stay in
        // the same piece.
        QTest::newRow("question inside a sentence") << QStringLiteral("Si llueve, ¿vienes? Dímelo.")
                                                    << list({"Si llueve, ¿vienes?", "Dímelo."});
        QTest::newRow("question followed by small letter")
            << QStringLiteral("¿Vienes?, preguntó. Nadie contestó.")
            << list({"¿Vienes?, preguntó.", "Nadie contestó."});
        // A closing mark ends the sentence only if what follows looks like a beginning. Here a
        // small letter comes after the space, so the text runs on to the next stop.
        QTest::newRow("mark then a small letter") << QStringLiteral("¡Ay! dijo ella. Luego calló.")
                                                  << list({"¡Ay! dijo ella.", "Luego calló."});
        QTest::newRow("titles") << QStringLiteral("La Sra. Gil y el Dr. Ruiz llegaron. Tarde.")
                                << list({"La Sra. Gil y el Dr. Ruiz llegaron.", "Tarde."});
        // The two abbreviations behave differently before a capital: "p. ej." never closes the
        // sentence here, while "etc." does.
        QTest::newRow("p. ej. and etc.")
            << QStringLiteral("Frutas, p. ej. Peras, manzanas, etc. Y nada más.")
            << list({"Frutas, p. ej. Peras, manzanas, etc.", "Y nada más."});
        // A stop before a number is not an end after "pág.", yet the stop after the number itself
        // is.
        QTest::newRow("page") << QStringLiteral("Véase la pág. 12. Allí está.")
                              << list({"Véase la pág. 12.", "Allí está."});
        QTest::newRow("decimals") << QStringLiteral("Mide 3.5 metros. Pesa 2.75 kilos.")
                                  << list({"Mide 3.5 metros.", "Pesa 2.75 kilos."});
        // The single ellipsis character follows the same rule as the closing marks: a capital
        // after it starts a new sentence, and a small letter, as in the next row, does not.
        QTest::newRow("ellipsis character")
            << QStringLiteral("Bueno… No sé. Quizá.") << list({"Bueno…", "No sé.", "Quizá."});
        QTest::newRow("ellipsis that goes on")
            << QStringLiteral("Pues… no sé. Quizá.") << list({"Pues… no sé.", "Quizá."});
        QTest::newRow("three dots")
            << QStringLiteral("Esperó... Nadie vino.") << list({"Esperó...", "Nadie vino."});
        // Closing quotes and emphasis marks go with the sentence they close, and an opening
        // asterisk goes with the one it begins.
        QTest::newRow("closing quote and emphasis") << QStringLiteral("Dijo «basta.» *Fin.* Otra.")
                                                    << list({"Dijo «basta.»", "*Fin.*", "Otra."});
        // A single line break is no boundary, and it is kept inside the sentence instead of being
        // turned into a space.
        QTest::newRow("soft-wrapped lines")
            << QStringLiteral("Una frase que\nsigue en otra línea. Y otra\nmás.")
            << list({"Una frase que\nsigue en otra línea.", "Y otra\nmás."});
        // A list marker at the start of a line begins a new sentence even when the line above has
        // no full stop. The stop in "1." is part of the marker, so it does not split off a
        // sentence of its own.
        QTest::newRow("list items without full stops")
            << QStringLiteral("- pan\n- leche\n1. huevos")
            << list({"- pan", "- leche", "1. huevos"});
        QTest::newRow("list item after prose")
            << QStringLiteral("Compra esto:\n- pan. Del bueno.\n- sal")
            << list({"Compra esto:", "- pan.", "Del bueno.", "- sal"});
        QTest::newRow("numbered item") << QStringLiteral("1. Huevos frescos. Dos.\n2. Sal")
                                       << list({"1. Huevos frescos.", "Dos.", "2. Sal"});
        // A heading ends with its line, although it has no full stop and text follows directly.
        QTest::newRow("heading") << QStringLiteral("# Título\nTexto aquí. Más.")
                                 << list({"# Título", "Texto aquí.", "Más."});
        QTest::newRow("no end") << QStringLiteral("sin punto final") << list({"sin punto final"});
        QTest::newRow("a web address") << QStringLiteral("Ve a example.org. Luego vuelve.")
                                       << list({"Ve a example.org.", "Luego vuelve."});
    }

    // Comparing whole lists checks the number and order of the pieces as well as their text. The
    // pieces carry no spaces around them, unlike the spans that sentence_at gives.
    void splits_sentences() {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QCOMPARE(split_sentences(text), sentences);
    }

    // The spans cover the text end to end, so that every position has a
    // sentence, and one just after a mark still belongs to the sentence it
    // ends.
    void finds_the_sentence_at_a_position_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("sentence");
        // The question takes positions 0 to 7, the two spaces 8 and 9, and "Sí" starts at 10,
        // which is where the owner of the position changes.
        const QString text = QStringLiteral("¿Vienes?  Sí, claro. Fin");
        QTest::newRow("start") << text << 0 << QStringLiteral("¿Vienes?");
        QTest::newRow("just after the mark") << text << 8 << QStringLiteral("¿Vienes?");
        QTest::newRow("in the spaces after") << text << 9 << QStringLiteral("¿Vienes?");
        QTest::newRow("first letter of the next") << text << 10 << QStringLiteral("Sí, claro.");
        // This position is one past the last character, where a cursor can stand, and it must
        // still find the last sentence.
        QTest::newRow("end of the text") << text << int(text.size()) << QStringLiteral("Fin");
        QTest::newRow("empty text") << QString() << 0 << QString();
    }

    void finds_the_sentence_at_a_position() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, sentence);
        const TextSpan span = sentence_at(text, position);
        // The span may include the spaces after the sentence, so they are trimmed before
        // comparing. The next check allows the position to equal the end, which the end of the
        // text and the empty text both need.
        QCOMPARE(text.mid(span.start, span.end - span.start).trimmed(), sentence);
        QVERIFY(span.start <= position && position <= span.end);
    }

    void finds_the_paragraph_of_a_line_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        const QStringList prose = {QStringLiteral("# Título"), QStringLiteral("Uno"),
                                   QStringLiteral("dos"),      QStringLiteral(""),
                                   QStringLiteral("Tres"),     QStringLiteral("- item"),
                                   QStringLiteral("  sigue"),  QStringLiteral("- otro")};
        QTest::newRow("heading alone") << prose << 0 << 0 << 0;
        QTest::newRow("after a heading") << prose << 2 << 1 << 2;
        QTest::newRow("blank line") << prose << 3 << 3 << 3;
        QTest::newRow("before a list") << prose << 4 << 4 << 4;
        QTest::newRow("list item with its continuation") << prose << 6 << 5 << 6;
        QTest::newRow("last item") << prose << 7 << 7 << 7;
        QStringList endless;
        for (int i = 0; i < 5000; ++i) {
            endless << QStringLiteral("línea");
        }
        // No line here ends the paragraph, so only the reach of 400 lines each way does: 2500 -
        // 400 = 2100 and 2500 + 400 = 2900.
        QTest::newRow("no further than the reach") << endless << 2500 << 2100 << 2900;
    }

    void finds_the_paragraph_of_a_line() {
        QFETCH(QStringList, lines);
        QFETCH(int, index);
        QFETCH(int, first);
        QFETCH(int, last);
        // An empty optional marks the places before the first and after the last line. It differs
        // from an empty string, which is a blank line inside the text.
        const auto line_at = [&lines](int n) -> std::optional<QString> {
            return n >= 0 && n < lines.size() ? std::optional<QString>(lines[n]) : std::nullopt;
        };
        // The extra parentheses keep the comma between the braces from being read as a separator
        // of macro arguments.
        QCOMPARE(paragraph_lines(line_at, index, 400), (LineSpan{first, last}));
    }

    // Faded text stays readable against its ground, and quieter than the
    // text it fades, on both themes.
    void faded_colour_reads_on_both_themes_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("ground");
        QTest::newRow("light") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("dark") << QColor(230, 230, 230) << QColor(30, 30, 30);
        QTest::newRow("grey text on white") << QColor(110, 110, 110) << QColor(Qt::white);
    }

    void faded_colour_reads_on_both_themes() {
        QFETCH(QColor, text);
        QFETCH(QColor, ground);
        const QColor faded = faded_text_colour(text, ground);
        const double faded_contrast = contrast_ratio(faded, ground);
        QVERIFY2(faded_contrast >= 2.5, qPrintable(QString::number(faded_contrast)));
        // Together the two limits leave room only if the text's own contrast is above 2.5 / 0.75,
        // about 3.33. A new row with weaker text could not pass whatever colour came back.
        QVERIFY(faded_contrast < contrast_ratio(text, ground) * 0.75);
    }

    void stored_modes_read_back_data() {
        QTest::addColumn<QVariant>("focus");
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<int>("expected_focus");
        QTest::addColumn<int>("expected_width");
        // An invalid variant means that the key is not written at all, so this row covers a first
        // start.
        QTest::newRow("nothing stored") << QVariant() << QVariant() << int(FocusUnit::off) << 80;
        QTest::newRow("paragraph") << QVariant(QStringLiteral("Paragraph")) << QVariant(100)
                                   << int(FocusUnit::paragraph) << 100;
        QTest::newRow("unknown unit, width as text")
            << QVariant(QStringLiteral("palabra")) << QVariant(QStringLiteral("72"))
            << int(FocusUnit::off) << 72;
        // A number that is too small is raised to the minimum, while the text in the next row,
        // which is no number, gives the default of 80.
        QTest::newRow("width out of bounds") << QVariant(QStringLiteral("line")) << QVariant(3)
                                             << int(FocusUnit::line) << min_column_width;
        QTest::newRow("width not a number")
            << QVariant(QStringLiteral("sentence")) << QVariant(QStringLiteral("ancho"))
            << int(FocusUnit::sentence) << 80;
    }

    void stored_modes_read_back() {
        QFETCH(QVariant, focus);
        QFETCH(QVariant, width);
        QFETCH(int, expected_focus);
        QFETCH(int, expected_width);
        QSettings store;
        if (focus.isValid()) {
            store.setValue(QStringLiteral("editor/focus_mode"), focus);
        }
        if (width.isValid()) {
            store.setValue(QStringLiteral("editor/column_width"), width);
        }
        const WritingModes modes = load_writing_modes();
        QCOMPARE(int(modes.focus), expected_focus);
        QCOMPARE(modes.column_width, expected_width);
    }

    void saved_modes_read_back() {
        save_focus_unit(FocusUnit::sentence);
        save_typewriter(true);
        save_column_width(66);
        const WritingModes modes = load_writing_modes();
        QCOMPARE(modes.focus, FocusUnit::sentence);
        QVERIFY(modes.typewriter);
        QCOMPARE(modes.column_width, 66);
        // The raw value is checked too, since a round trip alone would still pass if saving and
        // loading both moved to another key or spelling, and settings already stored would be
        // lost.
        QCOMPARE(QSettings().value(QStringLiteral("editor/focus_mode")).toString(),
                 QStringLiteral("sentence"));
    }

    void centres_the_column_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<double>("char_width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("margin");
        // The column takes 80 * 8 = 640, and half of the remaining 960 goes to each side.
        QTest::newRow("wide screen") << 1600 << 8.0 << 80 << 480;
        // The column takes 81 * 7.5 = 607.5, rounded up to 608, which leaves (1000 - 608) / 2 =
        // 196.
        QTest::newRow("fractional width rounds the column up") << 1000 << 7.5 << 81 << 196;
        // The column would need 640 of the 500 available, so the margin stops at 0 instead of
        // going negative.
        QTest::newRow("narrower than the column") << 500 << 8.0 << 80 << 0;
    }

    void centres_the_column() {
        QFETCH(int, available);
        QFETCH(double, char_width);
        QFETCH(int, columns);
        QFETCH(int, margin);
        QCOMPARE(column_side_margin(available, char_width, columns), margin);
    }
};

TAVRIN_TEST_MAIN(TestSentences)
#include "test_sentences.moc"
