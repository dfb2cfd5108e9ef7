// Spell checking as the writer types: which words of Markdown are prose, the verdicts of the real dictionaries, the marks in the editor, its context menu and the user's word list.
#include "services/spell_checker.h"
#include "services/spell_settings.h"
#include "services/spelling.h"
#include "test_main.h"
#include "ui/document/spell_check.h"
#include "ui/editor_subwindow.h"
#include "ui/markdown_highlighter.h"
#include "ui/spell_library.h"
#include "ui/spell_preferences.h"
#include "window_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>

#include <map>
#include <memory>

using namespace tavrin;

namespace {

// The words a dictionary is asked about in a Markdown text, line by line as
// an editor's highlighter reads it.
QStringList judged_words(const QString& markdown) {
    // Each line is read with the state the line before left behind, so a fence, comment or formula
    // opened on one line still holds on the next. The result is one flat list in reading order,
    // without line boundaries.
    QStringList words;
    ProseState state;
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // The last argument marks the first line of the text. It separates two rows of
        // prose_words_data: "---" on line one opens front matter, while "---" further down is a
        // rule between two paragraphs.
        const ProseLine line = find_prose(lines[i], state, i == 0);
        for (const TextSpan& word : checkable_words(lines[i], line.prose)) {
            words.append(lines[i].mid(word.start, word.length));
        }
        // The state takes the round trip through its packed form on every line, so a field lost in
        // packing would show up as wrong words in the rows of several lines.
        state = ProseState::unpacked(line.next.packed());
    }
    return words;
}

// The path depends on the folder alone, so two calls with one folder name the same file.
// personal_list_is_shared_and_kept relies on this to read back what another checker wrote.
QString personal_list_in(const QTemporaryDir& folder) {
    return folder.filePath(QStringLiteral("palabras.txt"));
}

// An editor coloured as a document's is, with its spell check on, shown.
struct CheckedEditor {
    // The check is attached and turned on before the text goes in, so the text reaches an editor
    // that is already being checked. The fixed size matters too: lines are checked as they come
    // into view, and it bounds how many are on screen at first.
    explicit CheckedEditor(SpellLibrary& library, const QString& text = QString()) {
        highlighter = new MarkdownHighlighter(editor.document());
        spell = std::make_unique<SpellCheck>(&editor, library);
        spell->attach(highlighter);
        spell->set_enabled(true);
        editor.resize(900, 600);
        editor.setPlainText(text);
        editor.show();
    }
    // Members are destroyed in reverse order, so spell goes before the editor it was given a
    // pointer to. Keep editor declared first.
    QTextEdit editor;
    // A plain pointer that this struct does not delete. It is kept so that a test can ask the
    // highlighter for its style formats.
    MarkdownHighlighter* highlighter = nullptr;
    std::unique_ptr<SpellCheck> spell;
};

// The words the editor shows with the spell-check underline, in order.
QStringList marked_words(const QTextEdit& editor) {
    // The marks are read from each block's layout, where a syntax highlighter puts its formats,
    // and not from the document's own character formats. Reading them changes neither the text nor
    // the undo history.
    QStringList words;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        QString current;
        // No range starts at -1, so the first marked range of a block cannot be taken for the
        // continuation of an earlier one.
        int last_end = -1;
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.underlineStyle() != QTextCharFormat::SpellCheckUnderline) {
                continue;
            }
            // A word under two colours comes as adjoining ranges.
            if (range.start != last_end && !current.isEmpty()) {
                // A gap before this range ends the word collected so far. Ranges 0-3 and 3-5 join
                // into one word of five characters, while 0-3 and 4-6 give two words.
                words.append(current);
                current.clear();
            }
            current += block.text().mid(range.start, range.length);
            last_end = range.start + range.length;
        }
        // The last word of a block has no later range to push it into the list, so it is added
        // here. As current starts empty in each block, words do not join across lines.
        if (!current.isEmpty()) {
            words.append(current);
        }
    }
    return words;
}

// One library per set of languages for the whole test program: loading a
// dictionary takes a good part of a second.
SpellLibrary& library_for(const QStringList& languages) {
    // Function statics are destroyed in reverse order of construction, so the libraries go before
    // the temporary folder that holds their word lists is removed.
    static QTemporaryDir folder;
    static std::map<QString, std::unique_ptr<SpellLibrary>> libraries;
    // The order of the languages is part of the key: "es_ES,en_US" and "en_US,es_ES" would be two
    // libraries, each loading its own dictionaries.
    const QString key = languages.join(QLatin1Char(','));
    // For a new key operator[] inserts an empty pointer. As library is a reference into the map,
    // filling it below also stores it for the next caller.
    auto& library = libraries[key];
    if (!library) {
        // The key is part of the file name, so each set of languages has a word list of its own.
        library = std::make_unique<SpellLibrary>(
            system_dictionary_folders(),
            folder.filePath(QStringLiteral("palabras-%1.txt").arg(key)));
        // The checker may not be ready when this returns. Callers wait until checker() is not null
        // before they build an editor.
        library->use_languages(languages);
    }
    // The same library is handed to later tests, so a word added or ignored through it would
    // change their verdicts. A test that does either needs a library of its own, as
    // personal_list_is_shared_and_kept has.
    return *library;
}

// The position counts characters from the start of the document. A separate cursor is moved, so
// the editor's own cursor and selection stay as they were, and the point is in the viewport's
// coordinates, as cursorRect gives them.
QPoint point_of(const QTextEdit& editor, int position) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    return editor.cursorRect(cursor).center();
}

// The text must match exactly, and submenus are not searched. Callers test the result for null
// before they trigger it.
QAction* action_named(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The text must keep to characters Latin-1 has, as toLatin1 cannot represent others. The file is
// closed, and so fully written, when it goes out of scope on return.
void write_latin1(const QString& path, const QString& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toLatin1());
}

const QStringList spanish{QStringLiteral("es_ES")};
const QStringList spanish_and_english{QStringLiteral("es_ES"), QStringLiteral("en_US")};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without it. The tests share the libraries of
// library_for and the application's QSettings, so those that store settings remove their keys at
// the end.
class TestSpellCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots, and a failure here keeps them from running.
    // Without it, a missing dictionary would show up as many separate timeouts while tests wait
    // for their marks.
    void initTestCase() {
        const QStringList installed = SpellLibrary(system_dictionary_folders(), {}).installed();
        if (!installed.contains(QStringLiteral("es_ES")) ||
            !installed.contains(QStringLiteral("en_US"))) {
            QFAIL("the tests need the hunspell-es and hunspell-en-us dictionaries");
        }
    }

    // Which words of a Markdown text are prose that a dictionary judges,
    // without any dictionary.
    void prose_words_data() {
        // The column names and types must match the QFETCH lines in prose_words, which look them
        // up by name at run time.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("words");
        auto row = [](const char* name, const char* markdown, QStringList words) {
            QTest::newRow(name) << QString::fromUtf8(markdown) << words;
        };
        row("accents, ñ and ü", "El pingüino y el niño comían", {"El", "pingüino", "y", "el",
                                                                 "niño", "comían"});
        row("backtick fence", "```\nfuncion malaa\n```\ntexto", {"texto"});
        row("tilde fence with info", "~~~ python\nimport sys\n~~~\nfin", {"fin"});
        // Four spaces make code here because a blank line comes before them. The two rows after
        // this one have the same indent but stay prose: one directly continues a paragraph, the
        // other continues a list item after the blank line.
        row("indented code after a blank line", "antes\n\n    codigo aqui\n\nfin",
            {"antes", "fin"});
        row("indented line that continues a paragraph", "uno\n    dos", {"uno", "dos"});
        row("indented continuation of a list item", "- item\n\n    sigue", {"item", "sigue"});
        row("code span", "a `mal codigo` b", {"a", "b"});
        // A span opened by two backticks is closed by two, so the single one between x and y is
        // part of the code.
        row("code span of two backticks", "a ``x ` y`` b", {"a", "b"});
        row("unclosed backtick is text", "a ` b", {"a", "b"});
        row("inline math", "la $\\alpha + beta$ fórmula", {"la", "fórmula"});
        // The two dollar signs could be read as enclosing "5 o ". Expecting "o" among the words
        // shows that they do not, and the amounts hold no letters to judge.
        row("prices are not math", "cuesta $5 o $10 hoy", {"cuesta", "o", "hoy"});
        row("display math on one line", "$$x + yy$$ fin", {"fin"});
        // The opening "$$" stands alone, so the fact that the formula is still open has to reach
        // the next line through the state.
        row("display math on its own lines", "$$\nfrac ab\n$$\ntexto", {"texto"});
        row("bracket math", "a \\(x + yy\\) b", {"a", "b"});
        row("bracket display math on its own lines", "\\[\nsum kk\n\\]\nfin", {"fin"});
        row("autolinks", "<https://ejemplo.org/caminoo> y <ana@correo.es>", {"y"});
        row("bare web addresses", "visita https://ejemplo.org/rutaa y www.sitioo.com hoy",
            {"visita", "y", "hoy"});
        row("e-mail address", "escribe a ana.lopezz@correo.es hoy", {"escribe", "a", "hoy"});
        row("link destination and title",
            "[texto del enlace](https://x.org/rutaa \"títuloo\") fin",
            {"texto", "del", "enlace", "fin"});
        row("image destination", "![una imagen](img/fotoo.png)", {"una", "imagen"});
        // The first brackets hold text the reader sees; the second hold a label that points to a
        // definition, so they yield no words.
        row("reference label", "[texto][etiquetaa] fin", {"texto", "fin"});
        // The whole line goes, its title included. A footnote definition, two rows below, loses
        // just its label, because the text after the colon is prose.
        row("reference definition", "[etiquetaa]: https://x.org \"Títuloo\"", {});
        row("footnote reference", "Texto[^notaa] más", {"Texto", "más"});
        row("footnote definition", "[^notaa]: La nota", {"La", "nota"});
        row("html tag with attributes", "<span class=\"resaltadoo\">hola</span>", {"hola"});
        // The comment ends in the middle of the second line, and prose starts again right after
        // "-->" on that same line.
        row("html comment across lines", "antes <!-- comentarioo\notra lineaa -->fin",
            {"antes", "fin"});
        // Braces after a heading that hold an identifier and a class are markup. The next row
        // keeps {palabra}, so braces alone do not take a word out of the prose.
        row("attribute list", "# Título {#idd .clasee}", {"Título"});
        row("braces in prose", "un {palabra} suelta", {"un", "palabra", "suelta"});
        // The reference also separates words: "a&nbsp;b" gives "a" and "b", not one joined word,
        // and nothing is left of the names nbsp and eacute.
        row("character reference", "a&nbsp;b &eacute;", {"a", "b"});
        row("front matter", "---\ntitle: Mi documentoo\n---\nTexto", {"Texto"});
        row("a rule further down is no front matter", "uno\n\n---\n\ndos", {"uno", "dos"});
        // A digit rules out the whole word, not just itself: "mp3" does not leave "mp" behind, nor
        // "2da" leave "da".
        row("words with digits", "mp3 H2O 2da", {});
        // "La" is kept because only its first letter is a capital; "ONU" and "EEUU" are dropped as
        // a whole.
        row("all capitals", "La ONU y EEUU", {"La", "y"});
        // An apostrophe between letters belongs to the word, straight or typographic, but one at
        // either edge is a quotation mark and is cut off, so 'hola' gives "hola".
        row("apostrophes inside words", "don't l’eau 'hola'", {"don't", "l’eau", "hola"});
        row("hyphens inside words", "franco-alemán -- bien", {"franco-alemán", "bien"});
        // A dot between letters makes the whole of "notas.txt" a file name. A dot that ends a
        // sentence does not shield the word before it: marks_data expects "naranjs." to be marked
        // as "naranjs".
        row("file names", "abre notas.txt ya", {"abre", "ya"});
        row("identifiers", "la variable_mala", {"la"});
        // The command's name is dropped, but its argument is text that gets printed, so it is
        // still judged.
        row("TeX command outside math", "\\textbf{hola}", {"hola"});
    }

    void prose_words() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, words);
        QCOMPARE(judged_words(markdown), words);
    }

    // A line's state goes through the editor's block state and back.
    void prose_state_packs() {
        // The block kind and the three flags are set together with mixed values, so fields that
        // overlapped in the packed number would tend to come back changed. The default state is
        // checked as well.
        ProseState state;
        state.block = ProseBlock::html_comment;
        state.after_blank = false;
        state.after_code = true;
        state.in_list = true;
        QCOMPARE(ProseState::unpacked(state.packed()), state);
        QCOMPARE(ProseState::unpacked(ProseState{}.packed()), ProseState{});
    }

    // The words the editor marks, with the real dictionaries.
    void marks_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("marked");
        auto row = [](const char* name, const QStringList& languages, const char* markdown,
                      QStringList marked) {
            QTest::newRow(name) << languages << QString::fromUtf8(markdown) << marked;
        };
        row("correct Spanish with accents and ñ", spanish,
            "El niño comió una manzana en el año de la cigüeña.", {});
        row("Spanish typos", spanish, "Ayer fuimos al mercdo y compramos naranjs.",
            {"mercdo", "naranjs"});
        row("a missing accent", spanish, "La cancion es bonita.", {"cancion"});
        // This row and the next have the same sentence. With Spanish alone "meeting" is marked;
        // with English added it is not, since one dictionary accepting a word is enough.
        row("English word with Spanish alone", spanish, "El meeting fue largo.", {"meeting"});
        row("English word with both languages", spanish_and_english, "El meeting fue largo.",
            {});
        row("Spanish word with both languages", spanish_and_english,
            "The cigüeña flew over the house.", {});
        // "the" and "and" pass through English and "La" through Spanish; the two words that
        // neither dictionary knows are marked.
        row("typo in either language", spanish_and_english, "La casaa and the housse.",
            {"casaa", "housse"});
        row("English apostrophe, straight and typographic", spanish_and_english,
            "It doesn't matter, it doesn’t.", {});
        row("capital at the start of a sentence", spanish, "Manzana y pera.", {});
        row("code, math and addresses are left alone", spanish,
            "Usa `funcionn` con $xx$ en https://ejemploo.org o a@bb.cc ya.", {});
        // The marks cover the bare words, without the asterisks around the second one.
        row("marks inside headings and emphasis", spanish, "## Un títlo con **negrtia**",
            {"títlo", "negrtia"});
        row("fenced code is left alone", spanish, "```\nfuncionn malaa\n```\nTexto malo ezto",
            {"ezto"});
    }

    void marks() {
        QFETCH(QStringList, languages);
        QFETCH(QString, markdown);
        QFETCH(QStringList, marked);
        SpellLibrary& library = library_for(languages);
        // QTRY_VERIFY keeps the event loop running while it waits, which gives the library the
        // chance to deliver its checker.
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor checked(library, markdown);
        QTRY_COMPARE(marked_words(checked.editor), marked);
    }

    // The colours of the Markdown highlighter stay under the mark.
    void marks_keep_the_colouring() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor checked(library, QStringLiteral("# Títlo"));
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("Títlo")});
        const QTextBlock block = checked.editor.document()->firstBlock();
        // The wait above has already found the mark on "Títlo", so at least one range passes the
        // test below and the comparisons do run.
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) {
                QCOMPARE(range.format.foreground(),
                         checked.highlighter->style_format(MarkdownStyle::heading1).foreground());
                QCOMPARE(range.format.fontWeight(), int(QFont::Bold));
            }
        }
    }

    // The word being typed is judged once the cursor leaves it.
    void typed_word_waits_for_the_cursor() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor checked(library, QStringLiteral("Hola"));
        checked.editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&checked.editor, QStringLiteral(" mundoo"));
        // Pending events are handled first, so that a mark that was merely waiting in the queue
        // would have appeared by the comparison below.
        QCoreApplication::processEvents();
        QCOMPARE(marked_words(checked.editor), QStringList());
        // The space moves the cursor past the end of "mundoo", and from then on the word may be
        // judged.
        QTest::keyClick(&checked.editor, Qt::Key_Space);
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("mundoo")});

        // Back into the word and out again with the arrows: a word not being
        // typed keeps its mark.
        QTest::keyClick(&checked.editor, Qt::Key_Left);
        // The text is "Hola mundoo " with the cursor at 12. The first Left puts it at 11, the end
        // of the word, this one at 10, inside it, and Home then takes it out to 0.
        QTest::keyClick(&checked.editor, Qt::Key_Left);
        QTest::keyClick(&checked.editor, Qt::Key_Home);
        QCoreApplication::processEvents();
        QCOMPARE(marked_words(checked.editor), QStringList{QStringLiteral("mundoo")});

        // Typing into a word leaves it unjudged until the cursor goes.
        checked.editor.moveCursor(QTextCursor::End);
        // The text already ends in a space, so this makes a new word, "lindoo". No space follows
        // it: the Home key alone takes the cursor away and lets the word be judged.
        QTest::keyClicks(&checked.editor, QStringLiteral("lindoo"));
        QTest::keyClick(&checked.editor, Qt::Key_Home);
        QTRY_COMPARE(marked_words(checked.editor),
                     (QStringList{QStringLiteral("mundoo"), QStringLiteral("lindoo")}));
    }

    // A suggestion replaces the word as one undo step; the entries come
    // before the editor's own.
    void suggestion_replaces_the_word() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        const QString text = QStringLiteral("Una mansana roja.");
        CheckedEditor checked(library, text);
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("mansana")});

        // Position 7 is the "s" of "mansana", which spans positions 4 to 10. The caller owns the
        // menu that comes back, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(checked.spell->context_menu(point_of(checked.editor, 7)));
        const QStringList entries = testing::texts(menu->actions());
        const qsizetype add = entries.indexOf(QStringLiteral("Añadir al diccionario"));
        // The suggestions come first and a separator follows them, so with "Añadir al diccionario"
        // at index add there are add - 1 suggestions, from one to seven here. A missing entry
        // gives -1 and fails as well.
        QVERIFY2(add > 1 && add <= 8, qPrintable(entries.join(QLatin1Char('|'))));
        QCOMPARE(entries.at(add - 1), QStringLiteral("---"));
        QCOMPARE(entries.at(add + 1), QStringLiteral("Ignorar"));
        QCOMPARE(entries.at(add + 2), QStringLiteral("---"));
        QVERIFY2(entries.size() > add + 3, "the editor's own entries follow");
        QAction* manzana = action_named(*menu, QStringLiteral("manzana"));
        QVERIFY2(manzana != nullptr, qPrintable(entries.join(QLatin1Char('|'))));

        manzana->trigger();
        QCOMPARE(checked.editor.toPlainText(), QStringLiteral("Una manzana roja."));
        QTRY_COMPARE(marked_words(checked.editor), QStringList());
        // A single undo must bring the old text back. If removing the word and inserting the new
        // one were separate steps, the text would be only half restored.
        checked.editor.document()->undo();
        QCOMPARE(checked.editor.toPlainText(), text);
    }

    // A correct word's menu is the editor's own.
    void correct_word_has_the_usual_menu() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor checked(library, QStringLiteral("Una manzana roja."));
        // The menu to compare with comes from the same editor in the same state.
        // createStandardContextMenu leaves its deletion to the caller.
        std::unique_ptr<QMenu> usual(checked.editor.createStandardContextMenu());
        std::unique_ptr<QMenu> menu(checked.spell->context_menu(point_of(checked.editor, 7)));
        QCOMPARE(testing::texts(menu->actions()), testing::texts(usual->actions()));
    }

    // "Añadir al diccionario" clears the word in every open document at
    // once and is still there for a checker made after a restart; "Ignorar"
    // lasts only the session.
    void personal_list_is_shared_and_kept() {
        // This test adds and ignores words, so it has its own folder and library rather than the
        // shared ones.
        QTemporaryDir folder;
        SpellLibrary library(system_dictionary_folders(), personal_list_in(folder));
        library.use_languages(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor first(library, QStringLiteral("Hoy vino Zorblax y Quimbuz."));
        CheckedEditor second(library, QStringLiteral("Adiós, Zorblax."));
        QTRY_COMPARE(marked_words(first.editor),
                     (QStringList{QStringLiteral("Zorblax"), QStringLiteral("Quimbuz")}));
        QTRY_COMPARE(marked_words(second.editor), QStringList{QStringLiteral("Zorblax")});

        // Position 11 lies in "Zorblax", which starts at 9. The later menu is opened at 21, inside
        // "Quimbuz", which starts at 19.
        std::unique_ptr<QMenu> menu(first.spell->context_menu(point_of(first.editor, 11)));
        QAction* add = action_named(*menu, QStringLiteral("Añadir al diccionario"));
        QVERIFY(add != nullptr);
        add->trigger();
        // Nothing was done in the second editor. Its mark goes because both editors use the same
        // library.
        QTRY_COMPARE(marked_words(second.editor), QStringList());
        QTRY_COMPARE(marked_words(first.editor), QStringList{QStringLiteral("Quimbuz")});

        menu.reset(first.spell->context_menu(point_of(first.editor, 21)));
        QAction* ignore = action_named(*menu, QStringLiteral("Ignorar"));
        QVERIFY(ignore != nullptr);
        ignore->trigger();
        QTRY_COMPARE(marked_words(first.editor), QStringList());

        // The checker below is built from the dictionary files directly, without the library, so
        // it has nothing of the session's state. What it knows beyond the dictionary can come only
        // from the word list on disk.
        std::vector<std::shared_ptr<SpellDictionary>> dictionaries;
        for (const DictionaryFiles& files : installed_dictionaries(system_dictionary_folders())) {
            if (files.language == QLatin1String("es_ES")) {
                dictionaries.push_back(std::make_shared<SpellDictionary>(files));
            }
        }
        // The library is still alive at this point, so "Zorblax" must have been written when it
        // was added and not left until the library is destroyed.
        SpellChecker restarted(dictionaries, personal_list_in(folder));
        QVERIFY(restarted.is_correct(QStringLiteral("Zorblax")));
        QVERIFY(!restarted.is_correct(QStringLiteral("Quimbuz")));
    }

    // A dictionary in a single-byte encoding gets its words in it, and its
    // suggestions come back readable.
    void dictionary_in_its_own_encoding() {
        QTemporaryDir folder;
        // The SET line names the encoding that both files are written in, and the first line of
        // the .dic file gives its number of words.
        write_latin1(folder.filePath(QStringLiteral("xx_XX.aff")),
                     QStringLiteral("SET ISO8859-1\nTRY añoeisnrtlcdu\n"));
        write_latin1(folder.filePath(QStringLiteral("xx_XX.dic")),
                     QStringLiteral("3\naño\nniño\ncigüeña\n"));
        const std::vector<DictionaryFiles> found = installed_dictionaries({folder.path()});
        // The .aff and .dic files share a base name and count as one dictionary.
        QCOMPARE(found.size(), std::size_t(1));
        SpellDictionary dictionary(found.front());
        QVERIFY(dictionary.accepts(QStringLiteral("año")));
        QVERIFY(dictionary.accepts(QStringLiteral("cigüeña")));
        QVERIFY(!dictionary.accepts(QStringLiteral("ano")));
        // Latin-1 has no "ŧ", so this word cannot be put into the dictionary's encoding. It has to
        // be refused: dropping the letter would leave "año", which is in the list.
        QVERIFY(!dictionary.accepts(QStringLiteral("añoŧ")));
        QVERIFY(dictionary.suggestions(QStringLiteral("ninño")).contains(QStringLiteral("niño")));
    }

    // The long document's lines are checked as they come into view.
    void long_document_is_checked_as_it_scrolls() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        QString text = QStringLiteral("Primer errror.\n\n");
        // Each round adds a line of text and an empty one, which makes 6003 lines in all, so the
        // typo in the last line is far below what the editor shows at first.
        for (int i = 0; i < 3000; ++i) {
            text += QStringLiteral("Una línea de texto correcto.\n\n");
        }
        text += QStringLiteral("Último fallloo.");
        CheckedEditor checked(library, text);
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("errror")});
        // Marking is no edit: nothing to save, nothing to undo, nothing to
        // render again.
        const QSignalSpy edits(&checked.editor, &QTextEdit::textChanged);
        checked.editor.verticalScrollBar()->setValue(checked.editor.verticalScrollBar()->maximum());
        // The first typo is still expected although it has scrolled out of view: lines keep their
        // marks once they have been checked.
        QTRY_COMPARE(marked_words(checked.editor),
                     (QStringList{QStringLiteral("errror"), QStringLiteral("fallloo")}));
        QVERIFY(edits.isEmpty());
        QVERIFY(!checked.editor.document()->isModified());
        QVERIFY(!checked.editor.document()->isUndoAvailable());
    }

    // A text put in without the editor's signals, as a reload or a
    // recovered copy is, gets its lines on screen checked.
    void text_put_in_quietly_is_checked() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor checked(library, QStringLiteral("Hola."));
        QTRY_COMPARE(marked_words(checked.editor), QStringList());
        {
            // The blocker silences the editor but not its document, which is a separate object and
            // still sends its own signals. The inner scope ends the silence before the test waits
            // for the mark.
            const QSignalBlocker quiet(&checked.editor);
            checked.editor.setPlainText(QStringLiteral("Hola.\n\nOtra línea con un errror."));
        }
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("errror")});
    }

    // Turned off, the marks go and the lines keep only the highlighter's own
    // state, so that typing spreads no further than without the check.
    void turning_off_restores_the_plain_editor() {
        SpellLibrary& library = library_for(spanish);
        QTRY_VERIFY(library.checker() != nullptr);
        CheckedEditor checked(library, QStringLiteral("Un errror\n\n```\ncodigo\n```\n\nfin"));
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("errror")});
        checked.spell->set_enabled(false);
        // Compared without waiting: the marks must be gone by the time set_enabled returns.
        QCOMPARE(marked_words(checked.editor), QStringList());
        QList<int> states;
        for (QTextBlock block = checked.editor.document()->begin(); block.isValid();
             block = block.next()) {
            states.append(block.userState());
        }
        // One state for each of the seven lines. It is 1 where a line ends inside the code fence,
        // that is on the opening fence and on "codigo", and the closing fence brings it back to 0.
        QCOMPARE(states, (QList<int>{0, 0, 1, 1, 0, 0, 0}));
        // The text has not changed since the check went off, so turning it on has to bring the
        // marks back without waiting for an edit.
        checked.spell->set_enabled(true);
        QTRY_COMPARE(marked_words(checked.editor), QStringList{QStringLiteral("errror")});
    }

    // Without a dictionary the toggle stays, disabled, and says what to
    // install.
    void without_dictionary_the_toggle_says_what_to_install() {
        // The same empty folder serves as the place to look for dictionaries and as the home of
        // the word list.
        QTemporaryDir empty;
        SpellLibrary library({empty.path()}, personal_list_in(empty));
        QTextEdit editor;
        SpellCheck spell(&editor, library);
        QToolBar toolbar;
        QAction* toggle = spell.add_toggle(&toolbar);
        QCOMPARE(toggle->text(), QStringLiteral("Revisar ortografía"));
        QVERIFY(!toggle->isEnabled());
        QVERIFY(toggle->toolTip().contains(QStringLiteral("hunspell-es")));
        // Applying the stored settings must not turn the check on while there is no dictionary to
        // judge with.
        spell.apply_settings();
        QVERIFY(!spell.enabled());
    }

    void default_languages_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("expected");
        // The rows together give the rule: the locale's own Spanish if it is installed, otherwise
        // es_ES if that is installed, otherwise nothing. With "en_GB" and just es_MX at hand, the
        // Mexican dictionary is not taken as a substitute.
        const QStringList many{"en_US", "es_AR", "es_ES", "es_MX"};
        QTest::newRow("the system's Spanish") << many << "es_MX" << QStringList{"es_MX"};
        QTest::newRow("a Spanish locale without its dictionary")
            << many << "es_CL" << QStringList{"es_ES"};
        QTest::newRow("another language's locale") << many << "en_US" << QStringList{"es_ES"};
        QTest::newRow("no Spanish of Spain") << QStringList{"en_US", "es_MX"} << "en_GB"
                                             << QStringList{};
        QTest::newRow("nothing installed") << QStringList{} << "es_ES" << QStringList{};
    }

    void default_languages() {
        QFETCH(QStringList, installed);
        QFETCH(QString, locale);
        QFETCH(QStringList, expected);
        QCOMPARE(default_spell_languages(installed, locale), expected);
    }

    void language_names_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("Spain") << "es_ES" << QStringLiteral("Español (España)");
        QTest::newRow("United States") << "en_US" << QStringLiteral("Inglés (Estados Unidos)");
        QTest::newRow("Mexico") << "es_MX" << QStringLiteral("Español (México)");
        // A code without a known name is shown as it is, so such a dictionary can still be listed.
        QTest::newRow("unknown") << "xx_YY" << QStringLiteral("xx_YY");
    }

    void language_names() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(language_display_name(code), name);
    }

    // The stored list keeps its order and loses what is not installed.
    void stored_settings() {
        QSettings store;
        // Both keys are cleared first, since a stored value would hide the defaults that the next
        // checks are about.
        store.remove(QStringLiteral("editor/spell_check"));
        store.remove(QStringLiteral("editor/spell_languages"));
        const QStringList installed{"en_US", "es_ES", "es_MX"};
        SpellSettings fresh = load_spell_settings(installed, QStringLiteral("es_MX"));
        QVERIFY(fresh.enabled);
        QCOMPARE(fresh.languages, QStringList{"es_MX"});
        // With no dictionary installed the check is off by default, even for a Spanish locale.
        QVERIFY(!load_spell_settings({}, QStringLiteral("es_ES")).enabled);

        // The list has a space after a comma and a language that is not installed. What remains is
        // "en_US" and "es_ES" in the stored order, and the locale's es_MX is not added because a
        // choice is already stored.
        store.setValue(QStringLiteral("editor/spell_languages"),
                       QStringLiteral("en_US, fr_FR,es_ES"));
        save_spell_enabled(false);
        const SpellSettings stored = load_spell_settings(installed, QStringLiteral("es_MX"));
        QVERIFY(!stored.enabled);
        QCOMPARE(stored.languages, (QStringList{"en_US", "es_ES"}));
        save_spell_languages({"es_ES", "en_US"});
        QCOMPARE(store.value(QStringLiteral("editor/spell_languages")).toString(),
                 QStringLiteral("es_ES,en_US"));
        store.remove(QStringLiteral("editor/spell_check"));
        store.remove(QStringLiteral("editor/spell_languages"));
    }

    // "Preferencias…" lists the installed dictionaries by their Spanish
    // names, ticks the chosen ones and stores what the user ticks.
    void preferences_block() {
        QSettings store;
        // Stored before the block is built, because the block shows the stored choice right after
        // construction. The order is deliberately not that of the installed list.
        store.setValue(QStringLiteral("editor/spell_languages"), QStringLiteral("es_ES,en_US"));
        SpellPreferences block({"en_US", "es_ES", "es_MX"});
        QCOMPARE(block.enabled_box()->text(), QStringLiteral("Revisar la ortografía al escribir"));
        QVERIFY(block.enabled_box()->isChecked());
        QListWidget* list = block.languages_list();
        QStringList names;
        QStringList ticked;
        for (int i = 0; i < list->count(); ++i) {
            names.append(list->item(i)->text());
            if (list->item(i)->checkState() == Qt::Checked) {
                ticked.append(list->item(i)->text());
            }
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Inglés (Estados Unidos)"),
                                     QStringLiteral("Español (España)"),
                                     QStringLiteral("Español (México)")}));
        // The ticks come back in the order of the installed list, English first, although the
        // stored value names Spanish first.
        QCOMPARE(ticked, (QStringList{QStringLiteral("Inglés (Estados Unidos)"),
                                      QStringLiteral("Español (España)")}));

        // Unticking English and ticking Mexican Spanish leaves items 1 and 2, which save() stores
        // as "es_ES,es_MX".
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(2)->setCheckState(Qt::Checked);
        block.enabled_box()->setChecked(false);
        block.save();
        QCOMPARE(store.value(QStringLiteral("editor/spell_languages")).toString(),
                 QStringLiteral("es_ES,es_MX"));
        QCOMPARE(store.value(QStringLiteral("editor/spell_check")).toInt(), 0);
        store.remove(QStringLiteral("editor/spell_check"));
        store.remove(QStringLiteral("editor/spell_languages"));
    }

    // An open document marks its typos, and its toolbar's toggle turns the
    // check off and on.
    void document_window_checks_its_text() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("nota.md"));
        {
            // The inner scope closes the file, so its text is on disk before the window opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# Notas\n\nUn parrafo con un errror.\n");
        }
        EditorSubWindow window(path);
        window.resize(900, 600);
        window.show();
        QAction* toggle = testing::toolbar_action(window, QStringLiteral("Revisar ortografía"));
        QVERIFY(toggle != nullptr);
        QCOMPARE(toggle->shortcut(), QKeySequence(Qt::Key_F7));
        QVERIFY(toggle->isChecked());
        // "parrafo" is marked for its missing accent and "errror" for its extra letter; the
        // heading "Notas" is correct.
        QTRY_COMPARE(marked_words(*window.editor()),
                     (QStringList{QStringLiteral("parrafo"), QStringLiteral("errror")}));
        toggle->trigger();
        QCOMPARE(marked_words(*window.editor()), QStringList());
        // The toggle also stores the choice, unlike set_enabled in the tests above, which is
        // called on the check itself.
        QCOMPARE(QSettings().value(QStringLiteral("editor/spell_check")).toInt(), 0);
        toggle->trigger();
        QTRY_COMPARE(marked_words(*window.editor()),
                     (QStringList{QStringLiteral("parrafo"), QStringLiteral("errror")}));
        // The second trigger has stored a value too, so the key is removed to leave the settings
        // without one.
        QSettings().remove(QStringLiteral("editor/spell_check"));
    }
};

// The generated .moc is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
TAVRIN_TEST_MAIN(TestSpellCheck)
#include "test_spell_check.moc"
