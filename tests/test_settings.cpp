// The settings store: defaults, values read back, and what survives its file.
#include "services/settings.h"

#include "test_main.h"

#include <QFile>
#include <QSettings>

#include <functional>

using namespace tavrin;

namespace {

// Checks the settings service against the raw QSettings store in both directions: values put in
// the store by hand are read through the service, and values saved by the service are looked up in
// the store. One table of keys drives this, giving for each key a way to read it and the value an
// empty store gives. The kind of a key decides which general rows the tests generate for it:
// flags, numbers and texts get theirs in a loop, while the last kind gets none and relies on rows
// written by hand. All tests share one store, so it is emptied before each run, and the last test
// also passes it through a file.
enum class Kind { flag, number, text, other };

// One row of the table. The readers return variants so that settings of different types can stand
// in one list and be compared in one way.
struct Key {
    const char* key;
    Kind kind;
    // Goes through the service's public loaders, so the conversions and limits applied on loading
    // are part of what is tested.
    std::function<QVariant(const SettingsService&)> read;
    // An invalid variant here means that the loader returns no value, which is not the same as an
    // empty string or an empty list.
    QVariant fallback;
};

// Reduces a font to its family, so the table does not notice a change of size or weight;
// font_round_trips checks those.
QVariant optional_font_family(const std::optional<QFont>& font) {
    return font ? QVariant(font->family()) : QVariant();
}

QVariant optional_text(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

// Every key of the store with what an empty store reads as.
const std::vector<Key>& all_keys() {
    // Built on first use and kept until the program ends, which is what lets key_named hand out
    // references into it. A key whose loader corrects or rejects some values must not be marked as
    // text: "pdf/engine" is of the last kind because an unknown name reads as "auto", and the
    // generated row expecting "Sepia" back would fail.
    static const std::vector<Key> keys = {
        {"ui/theme", Kind::text, [](auto& s) { return QVariant(s.load_preferences().theme()); },
         QStringLiteral("light")},
        {"ui/mdi_mode", Kind::text,
         [](auto& s) { return QVariant(s.load_preferences().mdi_mode()); },
         QStringLiteral("tabbed")},
        {"ui/font", Kind::other,
         [](auto& s) { return optional_font_family(s.load_preferences().font()); }, QVariant()},
        {"workspace/last_directory", Kind::other,
         [](auto& s) { return optional_text(s.load_preferences().last_directory()); }, QVariant()},
        {"workspace/recent_files", Kind::other,
         [](auto& s) { return QVariant(s.load_preferences().recent_files()); },
         QVariant(QStringList())},
        {"workspace/open_files", Kind::other, [](auto& s) { return QVariant(s.load_open_files()); },
         QVariant(QStringList())},
        {"workspace/tree_auto_refresh", Kind::flag,
         [](auto& s) { return QVariant(s.load_tree_auto_refresh_enabled()); }, true},
        {"pdf/margin_left_mm", Kind::number,
         [](auto& s) { return QVariant(s.load_pdf_margins_mm().left); }, 12.0},
        {"pdf/margin_top_mm", Kind::number,
         [](auto& s) { return QVariant(s.load_pdf_margins_mm().top); }, 12.0},
        {"pdf/margin_right_mm", Kind::number,
         [](auto& s) { return QVariant(s.load_pdf_margins_mm().right); }, 12.0},
        {"pdf/margin_bottom_mm", Kind::number,
         [](auto& s) { return QVariant(s.load_pdf_margins_mm().bottom); }, 12.0},
        {"pdf/header_enabled", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().header_enabled); }, false},
        {"pdf/footer_enabled", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().footer_enabled); }, true},
        {"pdf/header_left", Kind::text,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().header_left); },
         QStringLiteral("{title}")},
        {"pdf/header_right", Kind::text,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().header_right); },
         QStringLiteral("{date}")},
        {"pdf/footer_left", Kind::text,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().footer_left); }, QString()},
        {"pdf/footer_right", Kind::text,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().footer_right); },
         QStringLiteral("{page}/{pages}")},
        {"pdf/page_numbers", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_header_footer().page_numbers); }, true},
        {"pdf/theme", Kind::text, [](auto& s) { return QVariant(s.load_pdf_theme()); },
         QStringLiteral("light")},
        {"pdf/include_cover_file", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_structure().include_cover_file); }, true},
        {"pdf/include_toc_file", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_structure().include_toc_file); }, true},
        {"pdf/include_cover_dir", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_structure().include_cover_dir); }, true},
        {"pdf/include_index_dir", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_structure().include_index_dir); }, true},
        {"pdf/engine", Kind::other, [](auto& s) { return QVariant(s.load_pdf_engine()); },
         QStringLiteral("auto")},
        {"pdf/typeset_scripts", Kind::flag,
         [](auto& s) { return QVariant(s.load_pdf_typeset_scripts()); }, true},
        {"editor/autosave_enabled", Kind::flag,
         [](auto& s) { return QVariant(s.load_autosave_settings().enabled); }, true},
        {"editor/autosave_interval_ms", Kind::other,
         [](auto& s) { return QVariant(s.load_autosave_settings().interval_ms); }, 8000},
        {"editor/auto_reload_enabled", Kind::flag,
         [](auto& s) { return QVariant(s.load_auto_reload_enabled()); }, true},
        {"editor/scroll_sync", Kind::flag,
         [](auto& s) { return QVariant(s.load_scroll_sync_enabled()); }, true},
        {"preview/follow_theme", Kind::flag,
         [](auto& s) { return QVariant(s.load_preview_follows_theme()); }, true},
        {"ui/window_geometry", Kind::other,
         [](auto& s) { return QVariant(s.load_window_geometry()); }, QVariant(QByteArray())},
        {"ui/window_state", Kind::other, [](auto& s) { return QVariant(s.load_window_state()); },
         QVariant(QByteArray())},
        {"ui/split_view", Kind::flag, [](auto& s) { return QVariant(s.load_split_view()); }, false},
        {"ui/split_ratio", Kind::other, [](auto& s) { return QVariant(s.load_split_ratio()); },
         0.5},
        {"workspace/active_file", Kind::text,
         [](auto& s) { return QVariant(s.load_active_file()); }, QString()},
    };
    return keys;
}

// Finds the row for a key by a plain search from the start.
const Key& key_named(const QString& name) {
    for (const Key& key : all_keys()) {
        if (name == QLatin1String(key.key)) {
            return key;
        }
    }
    // This ends the program, so a misspelt key in a test stops the run at once, and no return
    // value is needed after it.
    qFatal("no such key in the table: %s", qPrintable(name));
}

} // namespace

// The tests create a new service for each check, usually after the store has been filled, so a
// result does not depend on what an earlier instance may hold.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row of stored_value_reads_back as well. It does not run between the cases
    // that saves_write_what_loads_read loops over, so that test empties the store itself.
    void init() { QSettings().clear(); }

    void empty_store_reads_defaults() {
        const SettingsService service;
        for (const Key& key : all_keys()) {
            // The key is passed as the message because the loop is one single test, and a failure
            // would otherwise not tell which setting it was.
            QVERIFY2(key.read(service) == key.fallback, key.key);
        }
    }

    // First generates rows for the plain kinds, then adds by hand those for keys with rules of
    // their own. A key added to the table as a flag, number or text is covered here with no
    // further work.
    void stored_value_reads_back_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");

        // Flags and numbers as some stores give them back (text), and as a
        // user might hand-edit them (a word reads as the key's default).
        for (const Key& key : all_keys()) {
            const QString name = QString::fromLatin1(key.key);
            if (key.kind == Kind::flag) {
                const bool fallback = key.fallback.toBool();
                // Stores the opposite of the default: a flag that is on by default gets "0" and
                // must read as off. Storing the default itself would pass even if the value were
                // ignored.
                QTest::addRow("%s as text", key.key)
                    << name << QVariant(fallback ? QStringLiteral("0") : QStringLiteral("1"))
                    << QVariant(!fallback);
                // The word means yes but is not a number, so the flag keeps its default instead of
                // being switched on. For a flag that is off by default, that means it stays off.
                QTest::addRow("%s hand-edited", key.key)
                    << name << QVariant(QStringLiteral("sí")) << key.fallback;
            } else if (key.kind == Kind::number) {
                // The margins default to 12.0, so getting 7.5 back shows that the text was really
                // converted.
                QTest::addRow("%s as text", key.key)
                    << name << QVariant(QStringLiteral("7.5")) << QVariant(7.5);
                QTest::addRow("%s hand-edited", key.key)
                    << name << QVariant(QStringLiteral("ancho")) << key.fallback;
            } else if (key.kind == Kind::text) {
                // Texts are not validated on reading.
                QTest::addRow("%s any text", key.key)
                    << name << QVariant(QStringLiteral("Sepia")) << QVariant(QStringLiteral("Sepia"));
            }
        }
        // This flag is off by default, so reading it as on can only come from the stored "-3".
        QTest::newRow("any non-zero flag is on") << QStringLiteral("pdf/header_enabled")
                                                 << QVariant(QStringLiteral("-3")) << QVariant(true);

        const QString interval = QStringLiteral("editor/autosave_interval_ms");
        // Numbers outside the range from 1000 to 120000 move to the nearest limit: 500 becomes
        // 1000, and 200000 in the next row becomes 120000.
        QTest::newRow("interval below range") << interval << QVariant(500) << QVariant(1000);
        QTest::newRow("interval above range") << interval << QVariant(200000) << QVariant(120000);
        QTest::newRow("interval as text") << interval << QVariant(QStringLiteral("30000"))
                                          << QVariant(30000);
        // Text is converted before the limits apply, so "999" ends at 1000 just as the number
        // would.
        QTest::newRow("interval text below range")
            << interval << QVariant(QStringLiteral("999")) << QVariant(1000);
        // A word gives the default of 8000. If it were converted to 0 and then limited, the result
        // would be 1000.
        QTest::newRow("interval hand-edited") << interval << QVariant(QStringLiteral("ocho"))
                                              << QVariant(8000);

        const QString engine = QStringLiteral("pdf/engine");
        // The engine's name is put in small letters on reading, so it is recognised however it was
        // typed.
        QTest::newRow("engine mixed case") << engine << QVariant(QStringLiteral("WebEngine"))
                                           << QVariant(QStringLiteral("webengine"));
        QTest::newRow("engine printer") << engine << QVariant(QStringLiteral("PRINTER"))
                                        << QVariant(QStringLiteral("printer"));
        // Unlike the PDF theme, the engine is checked on reading as well as on saving, so neither
        // an unknown name nor an empty one gets past the loader.
        QTest::newRow("engine unknown") << engine << QVariant(QStringLiteral("chrome"))
                                        << QVariant(QStringLiteral("auto"));
        QTest::newRow("engine empty") << engine << QVariant(QString())
                                      << QVariant(QStringLiteral("auto"));

        // Loading passes an unknown theme through, while save_pdf_theme replaces it with "light".
        // Code that uses the loaded theme can therefore still meet other names if the store was
        // edited by hand.
        QTest::newRow("pdf theme outside the two kept")
            << QStringLiteral("pdf/theme") << QVariant(QStringLiteral("Sepia"))
            << QVariant(QStringLiteral("Sepia"));

        const QString font = QStringLiteral("ui/font");
        // This is the comma-separated form in which Qt describes a font as text. The reader in the
        // table compares just the family, the first field.
        QTest::newRow("font description") << font
                                          << QVariant(QStringLiteral("DejaVu Serif,13,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"))
                                          << QVariant(QStringLiteral("DejaVu Serif"));
        // An empty description gives no font at all, not a default one.
        QTest::newRow("font empty") << font << QVariant(QString()) << QVariant();

        const QString last = QStringLiteral("workspace/last_directory");
        QTest::newRow("last folder") << last << QVariant(QStringLiteral("/srv/notas"))
                                     << QVariant(QStringLiteral("/srv/notas"));
        // An empty path counts as no folder, so callers have one case to handle instead of two.
        QTest::newRow("last folder empty") << last << QVariant(QString()) << QVariant();

        const QString recent = QStringLiteral("workspace/recent_files");
        // A list with a single entry can come back from an INI file as a plain string, so a string
        // has to be read as a list of one.
        QTest::newRow("recent as plain text") << recent << QVariant(QStringLiteral("/a.md"))
                                              << QVariant(QStringList{QStringLiteral("/a.md")});
        // Empty entries are left out, and the order of the others stays as it was.
        QTest::newRow("recent empty entries dropped")
            << recent
            << QVariant(QStringList{QStringLiteral("/a.md"), QString(), QStringLiteral("/b.md")})
            << QVariant(QStringList{QStringLiteral("/a.md"), QStringLiteral("/b.md")});
        QTest::newRow("recent as variant list")
            << recent << QVariant(QVariantList{QStringLiteral("/a.md"), QString()})
            << QVariant(QStringList{QStringLiteral("/a.md")});
        // A value that is no kind of list reads as an empty list, not as one with the entry "42".
        QTest::newRow("recent of another type") << recent << QVariant(42)
                                                << QVariant(QStringList());

        const QString open = QStringLiteral("workspace/open_files");
        QTest::newRow("open files as plain text") << open << QVariant(QStringLiteral("/a.md"))
                                                  << QVariant(QStringList{QStringLiteral("/a.md")});
        const QString ratio = QStringLiteral("ui/split_ratio");
        QTest::newRow("split share as text")
            << ratio << QVariant(QStringLiteral("0.3")) << QVariant(0.3);
        // A share too close to either end goes back to the default of 0.5. It is not moved to the
        // nearest limit as the autosave interval is, so 0.99 does not become the largest share
        // allowed.
        QTest::newRow("split share leaving the preview nothing")
            << ratio << QVariant(0.99) << QVariant(0.5);
        QTest::newRow("split share leaving the editor nothing")
            << ratio << QVariant(0.0) << QVariant(0.5);
        QTest::newRow("split share not a number")
            << ratio << QVariant(QStringLiteral("x")) << QVariant(0.5);
        QTest::newRow("open files empty entries dropped")
            << open << QVariant(QStringList{QString(), QStringLiteral("/b.md")})
            << QVariant(QStringList{QStringLiteral("/b.md")});
    }

    void stored_value_reads_back() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);

        // Written directly to the store, past the service's save operations, because those would
        // correct some of the values these rows need. Settings objects for the same store share
        // their data within a process, so the service sees the value without a sync.
        QSettings().setValue(key, stored);
        const SettingsService service;
        QCOMPARE(key_named(key).read(service), expected);
    }

    // What each save operation puts in the store, and what loads then give.
    void saves_write_what_loads_read() {
        // Keeps the raw value apart from the loaded one, since they can differ: a flag is stored
        // as 1 and read as true, and an interval saved as 500 stays 500 in the store but loads as
        // 1000.
        struct Case {
            const char* name;
            std::function<void(SettingsService&)> save;
            const char* key;
            QVariant stored;
            QVariant read;
        };
        // Each case looks at one key, even when the save operation writes several. The margins
        // case, for example, checks the left margin and says nothing about the other three.
        const std::vector<Case> cases = {
            {"flag on as 1", [](auto& s) { s.save_scroll_sync_enabled(true); },
             "editor/scroll_sync", 1, true},
            {"flag off as 0", [](auto& s) { s.save_tree_auto_refresh_enabled(false); },
             "workspace/tree_auto_refresh", 0, false},
            {"interval not clamped on write", [](auto& s) { s.save_autosave_settings(true, 500); },
             "editor/autosave_interval_ms", 500, 1000},
            {"interval in range", [](auto& s) { s.save_autosave_settings(false, 15000); },
             "editor/autosave_interval_ms", 15000, 15000},
            {"pdf theme capitalised", [](auto& s) { s.save_pdf_theme(QStringLiteral("DARK")); },
             "pdf/theme", QStringLiteral("dark"), QStringLiteral("dark")},
            {"pdf theme unknown", [](auto& s) { s.save_pdf_theme(QStringLiteral("Sepia")); },
             "pdf/theme", QStringLiteral("light"), QStringLiteral("light")},
            {"pdf theme empty", [](auto& s) { s.save_pdf_theme(QString()); }, "pdf/theme",
             QStringLiteral("light"), QStringLiteral("light")},
            {"engine capitalised", [](auto& s) { s.save_pdf_engine(QStringLiteral("Printer")); },
             "pdf/engine", QStringLiteral("printer"), QStringLiteral("printer")},
            {"engine unknown", [](auto& s) { s.save_pdf_engine(QStringLiteral("x")); },
             "pdf/engine", QStringLiteral("auto"), QStringLiteral("auto")},
            {"margins", [](auto& s) { s.save_pdf_margins_mm(1.5, 2, 3, 4); }, "pdf/margin_left_mm",
             1.5, 1.5},
            {"header and footer",
             [](auto& s) {
                 // The values are given by position, so the order of the structure's members
                 // matters here. The header is off by default, which makes the first value, true,
                 // a real change.
                 s.save_pdf_header_footer({true, false, QStringLiteral("a"), QStringLiteral("b"),
                                           QStringLiteral("c"), QStringLiteral("d"), false});
             },
             "pdf/header_enabled", 1, true},
            {"structure",
             [](auto& s) {
                 // The only false stands in third place, the cover for folders. All four settings
                 // are on by default, so reading 0 there shows that this value reached its own
                 // key.
                 s.save_pdf_structure({true, true, false, true});
             },
             "pdf/include_cover_dir", 0, false},
            {"recent files",
             [](auto& s) {
                 s.save_recent_files({QStringLiteral("/x.md"), QStringLiteral("/y.md")});
             },
             "workspace/recent_files",
             QStringList{QStringLiteral("/x.md"), QStringLiteral("/y.md")},
             QStringList{QStringLiteral("/x.md"), QStringLiteral("/y.md")}},
            {"open files, in their order",
             [](auto& s) {
                 // The names are deliberately not in alphabetical order, so sorting them on saving
                 // or loading would fail the case.
                 s.save_open_files({QStringLiteral("/z.md"), QStringLiteral("/a.md")});
             },
             "workspace/open_files", QStringList{QStringLiteral("/z.md"), QStringLiteral("/a.md")},
             QStringList{QStringLiteral("/z.md"), QStringLiteral("/a.md")}},
            {"theme", [](auto& s) { s.save_theme(QStringLiteral("dark")); }, "ui/theme",
             QStringLiteral("dark"), QStringLiteral("dark")},
            {"mode", [](auto& s) { s.save_mdi_mode(QStringLiteral("subwindows")); }, "ui/mdi_mode",
             QStringLiteral("subwindows"), QStringLiteral("subwindows")},
            {"last folder", [](auto& s) { s.save_last_directory(QStringLiteral("/w")); },
             "workspace/last_directory", QStringLiteral("/w"), QStringLiteral("/w")},
            {"preview off the theme", [](auto& s) { s.save_preview_follows_theme(false); },
             "preview/follow_theme", 0, false},
            {"window layout",
             [](auto& s) { s.save_window_layout(QByteArray("geometry"), QByteArray("s")); },
             "ui/window_geometry", QByteArray("geometry"), QByteArray("geometry")},
            {"split view", [](auto& s) { s.save_split_view(true, 0.7); }, "ui/split_ratio", 0.7,
             0.7},
            {"front document", [](auto& s) { s.save_active_file(QStringLiteral("/n.md")); },
             "workspace/active_file", QStringLiteral("/n.md"), QStringLiteral("/n.md")},
        };
        for (const Case& c : cases) {
            // Without this, a value left by an earlier case could satisfy a later one that uses
            // the same key, as the cases for theme, engine and interval do.
            QSettings().clear();
            SettingsService writer;
            c.save(writer);
            const QString key = QString::fromLatin1(c.key);
            // Looks in the store first, so a failure here points to saving, while one in the
            // second check points to loading.
            QVERIFY2(QSettings().value(key) == c.stored, c.name);
            // A second service over the same store sees the value at once.
            const SettingsService reader;
            QVERIFY2(key_named(key).read(reader) == c.read, c.name);
        }
    }

    void font_round_trips() {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        // A size with a fraction shows whether the font is stored without rounding to whole
        // points.
        font.setPointSizeF(13.5);
        font.setBold(true);
        // Saving and loading use two separate temporary services, so the font can only travel
        // through the store.
        SettingsService().save_font(font);
        const std::optional<QFont> read = SettingsService().load_preferences().font();
        QVERIFY(read.has_value());
        QCOMPARE(read->family(), font.family());
        QCOMPARE(read->pointSizeF(), 13.5);
        QVERIFY(read->bold());
    }

    // Values written by one process come back as text in the next.
    void values_survive_the_file() {
        {
            SettingsService service;
            service.save_pdf_margins_mm(10.25, 11, 12, 13);
            service.save_pdf_header_footer({true, true, QStringLiteral("{title}"), QString(),
                                            QString(), QStringLiteral("{page}"), false});
            // The list has one entry on purpose, since that is the case in which the file no
            // longer shows that it was a list.
            service.save_recent_files({QStringLiteral("/solo.md")});
        }
        // Pending changes are written to disk here. Copying the file before this could miss the
        // values just saved.
        QSettings().sync();
        // A copy, so that the process's cache of the store is not consulted.
        const QString copy = tavrin::testing::test_root() + QStringLiteral("/copy.ini");
        // QFile::copy does not overwrite, so a copy left by an earlier run would make the next
        // check fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(QSettings().fileName(), copy));
        QSettings file(copy, QSettings::IniFormat);
        // Makes sure of what the rest of the test depends on: the flag saved as the number 1 is
        // now text. If it kept its type, the checks below would pass without testing any
        // conversion.
        QCOMPARE(file.value(QStringLiteral("pdf/header_enabled")).typeId(), QMetaType::QString);
        for (const QString& key : file.allKeys()) {
            // Replaces the typed values held in memory by their text forms under the same keys, so
            // the service meets them as it would after a restart.
            QSettings().setValue(key, file.value(key));
        }
        const SettingsService service;
        QCOMPARE(service.load_pdf_margins_mm().left, 10.25);
        QVERIFY(service.load_pdf_header_footer().header_enabled);
        // Page numbers are on by default, so this passes only if the text "0" is read as off.
        // Treating any text that is not empty as on would fail here.
        QVERIFY(!service.load_pdf_header_footer().page_numbers);
        QCOMPARE(service.load_preferences().recent_files(), QStringList{QStringLiteral("/solo.md")});
    }
};

// The file included after this holds the code that Qt's moc generates. It comes last because it
// needs the full class, which is declared in this source file and not in a header.
TAVRIN_TEST_MAIN(TestSettings)
#include "test_settings.moc"
