// The rules of the statistics without a window: what counts as prose, how
// sentences split, Spanish syllables, readability scores and the tallies of
// writing goals.
#include "services/prose_statistics.h"
#include "services/spanish_syllables.h"
#include "services/statistics_settings.h"
#include "services/writing_goals.h"
#include "test_main.h"

using namespace tavrin;

// Checks the statistics functions by feeding them short texts with worked-out answers. Qt Test
// pairs a slot with the one named after it plus _data: the data slot fills a table, and the test
// slot then runs once per row, reading columns by name through QFETCH or QTEST, so column names
// and types must match on both sides. The slots share no members and can run alone. The goals test
// goes through QSettings, so it clears that store before it starts. The writing session test is
// one long sequence in which later figures depend on earlier calls.
class TestProseStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spanish_syllables_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("syllables");
        QTest::newRow("guion is one syllable") << "guion" << 1;
        // The accented í next to the strong a starts a nucleus of its own, pa-ís; compare guion
        // above, where the two unaccented weak vowels stay together.
        QTest::newRow("accent breaks the diphthong: país") << "país" << 2;
        QTest::newRow("h does not stop the hiatus: ahí") << "ahí" << 2;
        QTest::newRow("triphthong with final y: buey") << "buey" << 1;
        // U-ru-guay: the final y counts as a vowel and closes the last nucleus, so uay adds one
        // syllable, not two.
        QTest::newRow("Uruguay") << "Uruguay" << 3;
        QTest::newRow("two weak vowels: ciudad") << "ciudad" << 2;
        // Both kinds of hiatus in one word: o and e are two strong vowels, í is an accented weak
        // one before a, hence po-e-sí-a.
        QTest::newRow("hiatus twice: poesía") << "poesía" << 4;
        QTest::newRow("two strong vowels: leer") << "leer" << 2;
        QTest::newRow("final y is a vowel: hoy") << "hoy" << 1;
        QTest::newRow("y before a vowel is a consonant: ayer") << "ayer" << 2;
        QTest::newRow("the word y") << "y" << 1;
        QTest::newRow("weak vowels only: huir") << "huir" << 1;
        QTest::newRow("accented weak beside h: búho") << "búho" << 2;
        QTest::newRow("h between strong vowels: ahora") << "ahora" << 3;
        QTest::newRow("diphthong with accent on the strong vowel: murciélago") << "murciélago" << 4;
        // The accent falls on the strong a, so it does not split its weak neighbours off:
        // a-ve-ri-guáis.
        QTest::newRow("triphthong: averiguáis") << "averiguáis" << 4;
        QTest::newRow("güi is one: pingüino") << "pingüino" << 3;
        QTest::newRow("three nuclei: oía") << "oía" << 3;
        QTest::newRow("reúne") << "reúne" << 3;
        // Case and surrounding punctuation must not change the result: ho-la gives 2.
        QTest::newRow("capital letters and marks: ¡Hola!") << "¡HOLA!" << 2;
        // Digits have no vowels to count, yet a number is a word in the text, so it adds one
        // syllable whatever its length.
        QTest::newRow("a number is one") << "2026" << 1;
        // Zero here agrees with the counts table below, where a lone dash is not a word either.
        QTest::newRow("no letters, no syllables") << "—" << 0;
    }
    void spanish_syllables() {
        QFETCH(QString, word);
        QFETCH(int, syllables);
        // The qualifier is needed: inside the class the plain name finds this slot and hides the
        // function under test. The same holds for english_syllables and goal_reached.
        QCOMPARE(tavrin::spanish_syllables(word), syllables);
    }

    void english_syllables_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("syllables");
        // The vowel groups are a and e; the silent e is taken off, which leaves 1.
        QTest::newRow("silent final e") << "make" << 1;
        // Here the final e must stay counted, because a consonant before le makes a syllable:
        // ta-ble.
        QTest::newRow("consonant and le") << "table" << 2;
        // Dropping the final e would leave this word with no syllable at all.
        QTest::newRow("a one-vowel word keeps its e") << "the" << 1;
        QTest::newRow("vowel groups") << "reading" << 2;
    }
    void english_syllables() {
        QFETCH(QString, word);
        QFETCH(int, syllables);
        QCOMPARE(tavrin::english_syllables(word), syllables);
    }

    // Expected sentences keep their closing marks and lose the space between them. What follows a
    // mark decides whether it ends the sentence, so many rows differ in just the next character or
    // its case.
    void sentences_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("questions and exclamations")
            << "¿Vienes mañana? ¡Claro que sí! Nos vemos."
            << QStringList{"¿Vienes mañana?", "¡Claro que sí!", "Nos vemos."};
        QTest::newRow("a question followed by a comma goes on")
            << "¿Qué hora es?, preguntó Ana." << QStringList{"¿Qué hora es?, preguntó Ana."};
        QTest::newRow("a dash of dialogue in lower case goes on")
            << "¿Vienes? —preguntó él." << QStringList{"¿Vienes? —preguntó él."};
        // A capital after a stop normally starts a sentence; after Sr. and Dra. it is a name, so
        // the split has to wait for the stop after llegaron.
        QTest::newRow("titles before names")
            << "El Sr. García y la Dra. López llegaron. Luego se fueron."
            << QStringList{"El Sr. García y la Dra. López llegaron.", "Luego se fueron."};
        // The opposite of a title: after etc. the capital does decide, and the next row shows
        // lower case carrying the sentence on.
        QTest::newRow("etc. before a capital ends the sentence")
            << "Compré pan, leche, etc. Luego volví."
            << QStringList{"Compré pan, leche, etc.", "Luego volví."};
        QTest::newRow("etc. inside a sentence") << "Compré pan, leche, etc. y volví."
                                                << QStringList{"Compré pan, leche, etc. y volví."};
        // Three dots and the single ellipsis character are both covered. Lower case after the
        // first goes on, and a capital after the second splits.
        QTest::newRow("ellipses") << "Pensé... y lo olvidé. Bueno… Mañana será otro día."
                                  << QStringList{"Pensé... y lo olvidé.", "Bueno…",
                                                 "Mañana será otro día."};
        // A stop between digits is part of the number, while the one after 2.75 is followed by a
        // space and a capital and ends the sentence.
        QTest::newRow("decimals") << "El valor es 3.5 y baja a 2.75. Después sube."
                                  << QStringList{"El valor es 3.5 y baja a 2.75.", "Después sube."};
        QTest::newRow("initials") << "J. R. R. Tolkien escribió mucho."
                                  << QStringList{"J. R. R. Tolkien escribió mucho."};
        // The closing » comes after the stop, so the cut must fall behind it; otherwise the next
        // sentence would begin with a stray quote mark.
        QTest::newRow("closing quotes stay with their sentence")
            << "Dijo: «Ya voy.» Y se fue." << QStringList{"Dijo: «Ya voy.»", "Y se fue."};
        QTest::newRow("no final stop")
            << "Una frase sin punto" << QStringList{"Una frase sin punto"};
        // The expected list is empty, not one holding an empty string, so such a block adds
        // nothing to a sentence count.
        QTest::newRow("punctuation alone is no sentence") << "… ?" << QStringList{};
    }
    void sentences() {
        QFETCH(QString, block);
        QFETCH(QStringList, sentences);
        QCOMPARE(split_sentences(block), sentences);
    }

    // The expected list has one string per block, in order. Where something is removed inside a
    // line the spaces around it shrink to one, and a block that loses everything is left out.
    void not_prose_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("blocks");
        // The dashes open front matter because they are the first line; further down, the same
        // dashes are a rule, as the quotes and rules row shows.
        QTest::newRow("front matter")
            << "---\ntitle: Hola mundo\n---\nTexto aquí." << QStringList{"Texto aquí."};
        // Two fence styles, and the text straight after the closing ~~~ counts as prose without a
        // blank line between.
        QTest::newRow("fenced code")
            << "Antes.\n\n```python\ncódigo que no cuenta\n```\n\n~~~\nmás código\n~~~\nDespués."
            << QStringList{"Antes.", "Después."};
        // The blank line inside must not end the code: without a closing fence, the last line is
        // still left out.
        QTest::newRow("unclosed fence runs to the end")
            << "Antes.\n```\nnada\n\nnada más" << QStringList{"Antes."};
        QTest::newRow("indented code")
            << "Texto.\n\n    int x = 1;\n    return x;\n\nMás." << QStringList{"Texto.", "Más."};
        // The same four spaces that mark code in the row above continue the item here, so the
        // splitter has to remember that it is in a list. The continuation becomes a block of its
        // own.
        QTest::newRow("indented list continuation is prose")
            << "- uno\n\n    sigue el uno" << QStringList{"uno", "sigue el uno"};
        // The second span opens with two backticks, so the single one inside it is content and
        // does not close it.
        QTest::newRow("code spans")
            << "Usa `git status` o ``a ` b`` ahora." << QStringList{"Usa o ahora."};
        QTest::newRow("inline mathematics") << "La fórmula $E = mc^2$ y \\(x\\) son famosas."
                                            << QStringList{"La fórmula y son famosas."};
        // The text between the two dollar signs must not be taken for a formula, or the first
        // price would vanish.
        QTest::newRow("dollars that are prices")
            << "Cuesta $5 y $10." << QStringList{"Cuesta $5 y $10."};
        QTest::newRow("display mathematics")
            << "Texto.\n\n$$\nx^2 + y^2\n$$\n\n\\[\nz\n\\]\nFin." << QStringList{"Texto.", "Fin."};
        // Both link forms keep the label and lose the target, and the line that defines ref yields
        // no block.
        QTest::newRow("a link keeps its words")
            << "Lee [la guía](https://example.org/guia) y [esto][ref] hoy.\n\n[ref]: https://x.org"
            << QStringList{"Lee la guía y esto hoy."};
        QTest::newRow("an image goes") << "![Un gato](gato.png) Texto." << QStringList{"Texto."};
        // The comma after the first address is not part of it and stays, which is why the result
        // holds a space before a comma.
        QTest::newRow("addresses") << "Visita https://example.org/a?b=1, www.example.es o "
                                      "<mailto:x@y.es> y ana@example.org hoy."
                                   << QStringList{"Visita , o y hoy."};
        // The closing # of a heading and the ===== underline are marks, not text, so neither shows
        // up in a block.
        QTest::newRow("headings and emphasis")
            << "# Título #\n\nUn *texto* con **negrita** y ~~tachado~~.\n\nOtro\n====="
            << QStringList{"Título", "Un texto con negrita y tachado.", "Otro"};
        // Three markers start three blocks; the indented last line has none and joins its item
        // with a space. The task box goes too.
        QTest::newRow("list items are blocks")
            << "- uno\n* [x] dos\n1. tres\n   sigue" << QStringList{"uno", "dos", "tres sigue"};
        QTest::newRow("HTML tags and comments")
            << "<div>Hola</div> <!-- nota --> mundo\n\n<!--\nlargo\ncomentario\n-->\nFin."
            << QStringList{"Hola mundo", "Fin."};
        // Cells of a row are joined by a space into one block, and the row of dashes and colons
        // yields none.
        QTest::newRow("table rows")
            << "| a | b |\n|---|:--:|\n| uno | dos |" << QStringList{"a b", "uno dos"};
        QTest::newRow("quotes and rules")
            << "> Citado aquí.\n\n---\n\n***\nFin." << QStringList{"Citado aquí.", "Fin."};
        // Underscores inside a word are letters of a name; those around a whole word are emphasis
        // and are dropped.
        QTest::newRow("snake_case keeps its underscores")
            << "La variable mi_valor _cursiva_." << QStringList{"La variable mi_valor cursiva."};
    }
    void not_prose() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, blocks);
        QCOMPARE(prose_blocks(markdown), blocks);
    }

    void counts_data() {
        // The tallies are qsizetype, so the rows wrap their numbers: Qt Test rejects a value whose
        // type differs from its column, and a bare literal is an int.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<qsizetype>("words");
        QTest::addColumn<qsizetype>("chars");
        QTest::addColumn<qsizetype>("chars_no_spaces");
        QTest::addColumn<qsizetype>("sentences");
        QTest::addColumn<qsizetype>("paragraphs");
        // The first paragraph has 22 characters, 3 of them spaces, and the second has 5. The sums
        // 27 and 24 show that the break between paragraphs is not counted.
        QTest::newRow("two paragraphs")
            << "Hola, mundo. ¿Qué tal?\n\nBien." << qsizetype(5) << qsizetype(22 + 5)
            << qsizetype(19 + 5) << qsizetype(3) << qsizetype(2);
        // 7 + 3 + 5 + 5 = 20 characters, so the dashes and line breaks are left out. No item ends
        // in a stop, yet each block still closes a sentence.
        QTest::newRow("a list: each item a sentence")
            << "Compra:\n\n- pan\n- leche\n- fruta" << qsizetype(4) << qsizetype(20)
            << qsizetype(20) << qsizetype(4) << qsizetype(4);
        // The dash counts as a character though not as a word: 2 + 1 + 5 makes 8 without the two
        // spaces.
        QTest::newRow("a dash is no word") << "Sí — claro" << qsizetype(2) << qsizetype(10)
                                           << qsizetype(8) << qsizetype(1) << qsizetype(1);
        QTest::newRow("nothing but code") << "```\nuno dos\n```" << qsizetype(0) << qsizetype(0)
                                          << qsizetype(0) << qsizetype(0) << qsizetype(0);
    }
    void counts() {
        QFETCH(QString, markdown);
        const ProseCounts counts = count_prose(markdown, ProseLanguage::spanish);
        QTEST(counts.words, "words");
        QTEST(counts.chars, "chars");
        QTEST(counts.chars_no_spaces, "chars_no_spaces");
        QTEST(counts.sentences, "sentences");
        QTEST(counts.paragraphs, "paragraphs");
    }

    // In the workings below P is syllables per 100 words and F is sentences per 100 words: 2
    // sentences in 8 words give F = 25. SP uses words per sentence instead, 8/2 = 4. Scores are
    // not held to 0 to 100, as 109.385 and −53.41 show.
    void readability_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("words");
        QTest::addColumn<qsizetype>("syllables");
        QTest::addColumn<qsizetype>("sentences");
        QTest::addColumn<double>("huerta");
        QTest::addColumn<double>("perspicuity");
        QTest::addColumn<QString>("inflesz");
        // El(1) ga-to(2) co-me(2) pan(1) La(1) ca-sa(2) es(1) a-zul(2):
        // 8 words, 12 syllables, 2 sentences; P = 150, F = 25.
        // FH = 206.84 − 0.60·150 − 1.02·25 = 91.34
        // SP = 206.835 − 62.3·12/8 − 8/2 = 109.385
        QTest::newRow("short sentences, short words")
            << "El gato come pan. La casa es azul." << qsizetype(8) << qsizetype(12) << qsizetype(2)
            << 91.34 << 109.385 << "Muy fácil";
        // Mi(1) her-ma-no(3) tra-ba-ja(3) en(1) u-na(2) o-fi-ci-na(4)
        // gran-de(2) del(1) cen-tro(2) de(1) la(1) ciu-dad(2) = 12 words, 23;
        // Ca-da(2) ma-ña-na(3) to-ma(2) el(1) au-to-bús(3) tem-pra-no(3)
        // = 6 words, 14: 18 words, 37 syllables, 2 sentences.
        // P = 3700/18 = 205.556, F = 200/18 = 11.111.
        // FH = 206.84 − 123.333 − 11.333 = 72.173
        // SP = 206.835 − 62.3·37/18 − 18/2 = 206.835 − 128.061 − 9 = 69.774
        QTest::newRow("everyday prose")
            << "Mi hermano trabaja en una oficina grande del centro de la ciudad. "
               "Cada mañana toma el autobús temprano."
            << qsizetype(18) << qsizetype(37) << qsizetype(2) << 72.173 << 69.774
            << "Bastante fácil";
        // La(1) ad-mi-nis-tra-ción(5) pú-bli-ca(3) es-pa-ño-la(4)
        // ne-ce-si-ta(4) pro-ce-di-mien-tos(5) e-lec-tró-ni-cos(5)
        // in-te-ro-pe-ra-bles(6): 8 words, 33 syllables, 1 sentence.
        // P = 412.5, F = 12.5: FH = 206.84 − 247.5 − 12.75 = −53.41
        // SP = 206.835 − 62.3·33/8 − 8 = 206.835 − 256.988 − 8 = −58.153
        QTest::newRow("long words")
            << "La administración pública española necesita procedimientos electrónicos "
               "interoperables."
            << qsizetype(8) << qsizetype(33) << qsizetype(1) << -53.41 << -58.153 << "Muy difícil";
    }
    void readability() {
        QFETCH(QString, text);
        QFETCH(double, huerta);
        QFETCH(double, perspicuity);
        const ProseCounts counts = count_prose(text, ProseLanguage::spanish);
        // The tallies come before the scores, so a wrong syllable or sentence count is reported as
        // itself and not as a puzzling score.
        QTEST(counts.words, "words");
        QTEST(counts.syllables, "syllables");
        QTEST(counts.sentences, "sentences");
        // The table holds rounded values, hence the tolerance of 0.01. On failure the message
        // prints the score obtained.
        QVERIFY2(qAbs(fernandez_huerta(counts) - huerta) < 0.01,
                 qPrintable(QString::number(fernandez_huerta(counts))));
        QVERIFY2(qAbs(szigriszt_pazos(counts) - perspicuity) < 0.01,
                 qPrintable(QString::number(szigriszt_pazos(counts))));
        QTEST(inflesz_scale(szigriszt_pazos(counts)), "inflesz");
    }

    // The edges are not alike: 40, 55 and 65 open the band above them, while 80 still belongs to
    // the band below and 80.1 is the first value tried past it.
    void inflesz_bounds_data() {
        QTest::addColumn<double>("perspicuity");
        QTest::addColumn<QString>("name");
        QTest::newRow("39.9") << 39.9 << "Muy difícil";
        QTest::newRow("40") << 40.0 << "Algo difícil";
        QTest::newRow("54.9") << 54.9 << "Algo difícil";
        QTest::newRow("55") << 55.0 << "Normal";
        QTest::newRow("65") << 65.0 << "Bastante fácil";
        QTest::newRow("80") << 80.0 << "Bastante fácil";
        QTest::newRow("80.1") << 80.1 << "Muy fácil";
    }
    void inflesz_bounds() {
        QFETCH(double, perspicuity);
        QTEST(inflesz_scale(perspicuity), "name");
    }

    void flesch_for_english() {
        // The(1) cat(1) sat(1) on(1) the(1) mat(1): 6 words, 6 syllables,
        // 1 sentence: 206.835 − 1.015·6 − 84.6·1 = 116.145
        const ProseCounts counts =
            count_prose(QStringLiteral("The cat sat on the mat."), ProseLanguage::english);
        QCOMPARE(counts.syllables, qsizetype(6));
        QVERIFY(qAbs(flesch_reading_ease(counts) - 116.145) < 0.001);
        // With no words or sentences the averages would divide by zero; the answer is 0, not the
        // formula's constant 206.84.
        QCOMPARE(fernandez_huerta(ProseCounts{}), 0.0);
    }

    void language_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spell_languages");
        QTest::addColumn<bool>("english");
        QTest::newRow("English by its frequent words")
            << "The house is on the hill and it was built by the river." << QStringList{} << true;
        QTest::newRow("Spanish by its frequent words")
            << "La casa de la colina es muy antigua y se ve desde el río." << QStringList{}
            << false;
        // The text is plainly Spanish, yet en_GB at the head of the list wins; es_ES behind it has
        // no say.
        QTest::newRow("the first spelling language decides")
            << "La casa de la colina." << QStringList{"en_GB", "es_ES"} << true;
        // The rule does not mirror the one above: a Spanish first entry does not force Spanish,
        // and the frequent words then decide.
        QTest::newRow("a Spanish first language leaves it to the text")
            << "The house is on the hill." << QStringList{"es_ES", "en_US"} << true;
    }
    void language() {
        QFETCH(QString, text);
        QFETCH(QStringList, spell_languages);
        QFETCH(bool, english);
        QCOMPARE(guess_prose_language(text, spell_languages) == ProseLanguage::english, english);
    }

    void times_and_pages_data() {
        QTest::addColumn<qsizetype>("words");
        QTest::addColumn<int>("wpm");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("pages");
        // 1 word at 200 a minute takes 0.3 s, shown as 1 s and not 0. The page figure, 0.004, does
        // round down to 0,0.
        QTest::newRow("under a minute rounds up") << qsizetype(1) << 200 << "1 s"
                                                  << "0,0";
        // 300 / 200 is 1.5 minutes, or 90 s. Pages work out at 250 words each: 300 / 250 = 1.2,
        // written with a decimal comma.
        QTest::newRow("minutes and seconds") << qsizetype(300) << 200 << "1 min 30 s"
                                             << "1,2";
        // When no seconds are left over, that part is dropped. 130 / 250 = 0.52 pages, cut to one
        // decimal.
        QTest::newRow("whole minutes") << qsizetype(130) << 130 << "1 min"
                                       << "0,5";
        // 26000 / 200 = 130 minutes, split into hours and minutes. The pages keep their decimal
        // even when it is zero.
        QTest::newRow("hours") << qsizetype(26000) << 200 << "2 h 10 min"
                               << "104,0";
    }
    void times_and_pages() {
        QFETCH(qsizetype, words);
        QFETCH(int, wpm);
        QTEST(duration_text(seconds_at(words, wpm)), "duration");
        QTEST(decimal_text(pages_of(words)), "pages");
    }

    void session_counts_net_words_and_typing_time() {
        WritingSession session;
        QCOMPARE(session.observe(QStringLiteral("a.md"), 100), qint64(0)); // first sight
        QCOMPARE(session.observe(QStringLiteral("a.md"), 130), qint64(30));
        // A first sight sets a starting point for this document, so its 50 existing words do not
        // count as written.
        session.observe(QStringLiteral("b.md"), 50);
        QCOMPARE(session.observe(QStringLiteral("b.md"), 40), qint64(-10));
        // The net sum runs across documents and lets deletions subtract: 30 − 10 = 20.
        QCOMPARE(session.net_words(), qint64(20));
        // Forgetting drops the starting point, so the 500 seen next is a new first sight and
        // returns 0, not 460. The 20 net words already earned stay, as the rate at the end needs
        // them.
        session.forget(QStringLiteral("b.md"));
        QCOMPARE(session.observe(QStringLiteral("b.md"), 500), qint64(0));
        // Times are in milliseconds. The first edit has nothing before it to measure from, so it
        // adds no typing time.
        session.edited(1000);
        session.edited(3000);                                     // 2 s typing
        // One millisecond over the allowed gap, so the whole pause is left out, but this edit
        // becomes the point the next is measured from.
        session.edited(3000 + WritingSession::typing_gap_ms + 1); // away
        // 4001 − 1 = 4000 ms after the previous edit, which with the first 2000 makes the 6000
        // expected below.
        session.edited(3000 + WritingSession::typing_gap_ms + 4001);
        QCOMPARE(session.typing_ms(), qint64(6000));
        // 20 net words in 6 s, a tenth of a minute, is 200 a minute.
        QCOMPARE(session.words_per_minute(), 200.0);
    }

    void daily_words_start_again_each_day() {
        const QDate monday(2026, 12, 14);
        // An empty tally belongs to no matching day, so the count starts from the words given.
        DailyWords day = add_daily_words({}, monday, 120);
        day = add_daily_words(day, monday, -20);
        QCOMPARE(day.words, qint64(100));
        // The date differs from the stored one, so the 100 is discarded and the result is 5, not
        // 105.
        day = add_daily_words(day, monday.addDays(1), 5);
        QCOMPARE(day.day, monday.addDays(1));
        QCOMPARE(day.words, qint64(5));
    }

    // A goal is reached in the step that starts below it and ends on or above it, so further
    // writing past it does not report it again.
    void goal_reached_data() {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<qint64>("goal");
        QTest::addColumn<bool>("reached");
        QTest::newRow("crossing") << qint64(490) << qint64(501) << qint64(500) << true;
        QTest::newRow("landing on it") << qint64(499) << qint64(500) << qint64(500) << true;
        QTest::newRow("already past") << qint64(500) << qint64(520) << qint64(500) << false;
        QTest::newRow("falling back") << qint64(520) << qint64(480) << qint64(500) << false;
        // A goal of 0 stands for none set, which is also what document_goal returns for a file
        // without one.
        QTest::newRow("no goal") << qint64(0) << qint64(10) << qint64(0) << false;
    }
    void goal_reached() {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(qint64, goal);
        QTEST(tavrin::goal_reached(before, after, goal), "reached");
    }

    void goals_are_kept_per_document_and_per_day() {
        // The default checked two lines down holds only if no earlier run or test left a reading
        // speed in the store.
        QSettings().clear();
        StatisticsSettings settings;
        QCOMPARE(settings.reading_wpm(), 200);
        const QString folder = tavrin::testing::test_root();
        const QString path = folder + QStringLiteral("/goal.md");
        settings.set_document_goal(path, 1500);
        // Another spelling of the same path shares the goal.
        QCOMPARE(settings.document_goal(folder + QStringLiteral("/./goal.md")), qint64(1500));
        QCOMPARE(settings.document_goal(folder + QStringLiteral("/other.md")), qint64(0));
        settings.set_daily_words({QDate(2026, 12, 18), 321});
        // A new object reads the tally back, which proves that it went to the store and was not
        // merely kept in settings.
        QCOMPARE(StatisticsSettings().daily_words().words, qint64(321));
        QCOMPARE(StatisticsSettings().daily_words().day, QDate(2026, 12, 18));
        // Text that is no number must leave the default of 200 in force; a plain conversion would
        // give 0, a speed no reading time can be worked out from.
        QSettings().setValue(QStringLiteral("stats/reading_wpm"), QStringLiteral("rápido"));
        QCOMPARE(settings.reading_wpm(), 200);
    }
};

TAVRIN_TEST_MAIN(TestProseStatistics)
#include "test_prose_statistics.moc"
