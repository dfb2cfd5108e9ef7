// The preferences, PDF settings and diagnostics dialogs: what they show, what
// they store, and what the window and open documents do after them.
#include "scripted_dialogs.h"
#include "services/settings.h"
#include "services/vendor_assets.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/diagnostics_dialog.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "ui/pdf_margins_dialog.h"
#include "ui/preferences_dialog.h"
#include "window_helpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <functional>

using namespace tavrin;
using tavrin::testing::menu_titled;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::toolbar_action;
using tavrin::testing::write_bytes;

namespace {

using Stored = QVariantMap;

// Writes raw keys straight into the application's default store, bypassing the settings service,
// so a test can plant values the dialogs would never write themselves, such as text in place of a
// number. Call it before constructing a dialog, because the tests expect the widgets to show these
// values as soon as the dialog exists.
void store(const Stored& values) {
    QSettings settings;
    for (auto it = values.begin(); it != values.end(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

// How a dialog ends without "Guardar".
enum class Dismissal { cancel_button, escape, close_button };

// Leaves the dialog by one of the three ways that must count as a refusal. The QVERIFY in here
// only returns from this helper, so callers still run their own checks afterwards.
void dismiss(QDialog& dialog, QPushButton* cancel, Dismissal how) {
    switch (how) {
    case Dismissal::cancel_button:
        cancel->click();
        break;
    case Dismissal::escape:
        // The key event is delivered directly to the dialog, so it need not be visible; QDialog
        // itself turns Escape into reject().
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case Dismissal::close_button:
        // QDialog only rejects on a close event while it is visible. Closing a dialog that was
        // never shown would not go through reject(), so it has to be on screen first.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.close();
        break;
    }
}

// Collects the captions in the order of the object tree, not by screen position. Tests that
// compare the list therefore also fix the order in which the buttons are created.
QStringList button_texts(QDialog& dialog) {
    QStringList texts;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        texts.append(button->text());
    }
    return texts;
}

// The text of each form row: the label, or the spanning widget's own text.
QStringList form_rows(QDialog& dialog) {
    // Takes the first form layout found below the dialog, so the helper is only for dialogs that
    // have one.
    auto* form = dialog.findChild<QFormLayout*>();
    QStringList rows;
    for (int row = 0; row < form->rowCount(); ++row) {
        // A row added as a single spanning widget has no item in the label role, and itemAt()
        // returns null for it; that is how the two kinds of row are told apart.
        if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole)) {
            rows.append(qobject_cast<QLabel*>(label->widget())->text());
        } else {
            // A row without a label must be a spanning check box, since its own caption serves as
            // the row text. Another kind of widget there needs a new case here.
            QWidget* field = form->itemAt(row, QFormLayout::SpanningRole)->widget();
            rows.append(qobject_cast<QCheckBox*>(field)->text());
        }
    }
    return rows;
}

// The preference values as the dialog or the store holds them.
struct Prefs {
    // Tests fill this struct by position, as in {true, 120, false, false, false}, so reordering
    // the fields silently changes what those lines mean.
    bool autosave;
    // Whole seconds, as the spin box shows them; the store keeps the same value in milliseconds.
    int interval_s;
    bool reload;
    bool tree;
    bool sync;
};

// Sets just the five widgets that Prefs covers; the other preferences keep what the dialog loaded.
// The interval can be set even when autosave is off, because disabling a spin box blocks the user
// and not setValue().
void set_dialog(PreferencesDialog& dialog, const Prefs& prefs) {
    dialog.autosave_enabled()->setChecked(prefs.autosave);
    dialog.autosave_interval()->setValue(prefs.interval_s);
    dialog.auto_reload()->setChecked(prefs.reload);
    dialog.tree_auto_refresh()->setChecked(prefs.tree);
    dialog.scroll_sync()->setChecked(prefs.sync);
}

} // namespace

// Test data columns carry their values through Qt's meta type system, so the types used in
// addColumn and QFETCH are declared to it. The declarations must stand at global scope and ahead
// of the class that uses them.
Q_DECLARE_METATYPE(Dismissal)
Q_DECLARE_METATYPE(Stored)

class TestSettingsDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so every case starts
    // from an empty store and sees the defaults unless it stores something itself. The check that
    // dismissed dialogs leave no key at all depends on this.
    void init() { QSettings().clear(); }

    // --- Preferences ---------------------------------------------------------

    void preferences_layout() {
        PreferencesDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferencias"));
        // Measured before the dialog is shown, so this is the size given at construction and not
        // what the layout may make of it on screen.
        QCOMPARE(dialog.size(), QSize(420, 220));
        // Compares wording, order and number of rows at once. A new preference has to be added
        // here at its place in the form.
        QCOMPARE(form_rows(dialog), (QStringList{"Autoguardado", "Intervalo autoguardado",
                                                 "Recargar automáticamente si cambia en disco",
                                                 "Actualizar navegador al cambiar el directorio",
                                                 "Sincronizar scroll con previsualización",
                                                 "Sincronizar por:",
                                                 "Vista previa con el tema de la aplicación",
                                                 "Cargar bibliotecas de la red si faltan",
                                                 "Velocidad de lectura",
                                                 "Continuar listas y citas al pulsar Intro",
                                                 "Cerrar paréntesis, comillas y signos ¿ ¡ «",
                                                 "Ancho del texto sin distracciones",
                                                 "Pegar imágenes como archivos",
                                                 "Revisar la ortografía al escribir",
                                                 "Diccionarios"}));
        QCOMPARE(button_texts(dialog), (QStringList{"Guardar", "Cancelar"}));
        // The range is in seconds. The loading rows for 200 ms and 500000 ms depend on these two
        // limits.
        QCOMPARE(dialog.autosave_interval()->minimum(), 1);
        QCOMPARE(dialog.autosave_interval()->maximum(), 120);
        QCOMPARE(dialog.autosave_interval()->suffix(), QStringLiteral(" s"));
    }

    // The values streamed into each row must follow the order of the columns declared here: the
    // stored keys first, then what each widget should show.
    void preferences_load_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<bool>("autosave");
        QTest::addColumn<int>("interval_s");
        QTest::addColumn<bool>("reload");
        QTest::addColumn<bool>("tree");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("follow_theme");
        // With nothing stored, all the switches checked here are on and the interval is 8 seconds.
        QTest::newRow("empty store") << Stored{} << true << 8 << true << true << true << true;
        // Milliseconds become whole seconds by dropping the rest: 1500 ms shows as 1 and is not
        // rounded to 2.
        QTest::newRow("1500 ms drops the fraction") << Stored{{"editor/autosave_interval_ms", 1500}}
                                                    << true << 1 << true << true << true << true;
        // 200 ms is less than a whole second, which would be 0, so the lower limit of 1 applies.
        QTest::newRow("below the range") << Stored{{"editor/autosave_interval_ms", 200}} << true
                                         << 1 << true << true << true << true;
        // 500000 ms would be 500 seconds, and the upper limit cuts it to 120.
        QTest::newRow("above the range") << Stored{{"editor/autosave_interval_ms", 500000}} << true
                                         << 120 << true << true << true << true;
        // A text-based settings backend hands values back as strings, so "0" must read as off and
        // "30000" as a number, giving 30 seconds.
        QTest::newRow("all off, as text")
            << Stored{{"editor/autosave_enabled", "0"},    {"editor/autosave_interval_ms", "30000"},
                      {"editor/auto_reload_enabled", "0"}, {"workspace/tree_auto_refresh", "0"},
                      {"editor/scroll_sync", "0"},         {"preview/follow_theme", "0"}}
            << false << 30 << false << false << false << false;
    }

    void preferences_load() {
        QFETCH(Stored, stored);
        QFETCH(bool, autosave);
        QFETCH(int, interval_s);
        QFETCH(bool, reload);
        QFETCH(bool, tree);
        QFETCH(bool, sync);
        QFETCH(bool, follow_theme);
        // The store has to be filled before the next line, because the dialog is checked right
        // after construction with no reload step between.
        store(stored);
        PreferencesDialog dialog;
        QCOMPARE(dialog.preview_follows_theme()->isChecked(), follow_theme);
        QCOMPARE(dialog.autosave_enabled()->isChecked(), autosave);
        QCOMPARE(dialog.autosave_interval()->value(), interval_s);
        // The interval must be editable exactly when autosave is on, also straight after loading
        // and not only after a click.
        QCOMPARE(dialog.autosave_interval()->isEnabled(), autosave);
        QCOMPARE(dialog.auto_reload()->isChecked(), reload);
        QCOMPARE(dialog.tree_auto_refresh()->isChecked(), tree);
        QCOMPARE(dialog.scroll_sync()->isChecked(), sync);
    }

    // Each row gives the stored keys, an edit to make on the open dialog, and the values expected
    // after saving. Here the interval is in milliseconds, as stored, unlike the seconds of the
    // loading test.
    void preferences_save_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<std::function<void(PreferencesDialog&)>>("edit");
        QTest::addColumn<bool>("autosave");
        QTest::addColumn<int>("interval_ms");
        QTest::addColumn<bool>("reload");
        QTest::addColumn<bool>("tree");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("follow_theme");
        // Held as a std::function and not as a bare lambda, because the type streamed into a row
        // must be exactly the type of its column. The inline edits below are wrapped for the same
        // reason.
        const std::function<void(PreferencesDialog&)> untouched = [](PreferencesDialog&) {
        };
        // Saving without an edit still writes all the keys: the 8 seconds shown become 8000.
        QTest::newRow("untouched empty store writes the defaults")
            << Stored{} << untouched << true << 8000 << true << true << true << true;
        // Saving stores what the widget shows and not what was loaded. 1500 ms is shown as 1
        // second, so it comes back as 1000 and the half second is lost even though nobody touched
        // the field.
        QTest::newRow("1500 ms untouched is stored as 1000")
            << Stored{{"editor/autosave_interval_ms", 1500}} << untouched << true << 1000 << true
            << true << true << true;
        // Turning autosave off disables the interval field, but its value must still be saved: 45
        // seconds become 45000, ready for when autosave is turned on again.
        QTest::newRow("autosave off keeps the interval shown")
            << Stored{} << std::function<void(PreferencesDialog&)>([](PreferencesDialog& dialog) {
                   dialog.autosave_interval()->setValue(45);
                   dialog.autosave_enabled()->setChecked(false);
               })
            << false << 45000 << true << true << true << true;
        QTest::newRow("everything changed")
            << Stored{} << std::function<void(PreferencesDialog&)>([](PreferencesDialog& dialog) {
                   // 120 is the top of the range, so this row also covers the largest interval,
                   // stored as 120000. The preview theme lies outside Prefs and is changed
                   // separately.
                   set_dialog(dialog, {true, 120, false, false, false});
                   dialog.preview_follows_theme()->setChecked(false);
               })
            << true << 120000 << false << false << false << false;
    }

    void preferences_save() {
        QFETCH(Stored, stored);
        QFETCH(std::function<void(PreferencesDialog&)>, edit);
        QFETCH(bool, autosave);
        QFETCH(int, interval_ms);
        QFETCH(bool, reload);
        QFETCH(bool, tree);
        QFETCH(bool, sync);
        QFETCH(bool, follow_theme);
        store(stored);
        PreferencesDialog dialog;
        // The edit runs on the loaded dialog, so it sees the stored values and overrides just the
        // widgets it touches.
        edit(dialog);
        // click() triggers the button without the dialog being shown, so no window or event loop
        // is needed here.
        dialog.btn_save()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The raw keys are checked apart from the service, because a missing key reads back as its
        // default. A preference that was never written would otherwise pass whenever the expected
        // value equals the default.
        const QSettings raw;
        for (const char* key : {"editor/autosave_enabled", "editor/autosave_interval_ms",
                                "editor/auto_reload_enabled", "workspace/tree_auto_refresh",
                                "editor/scroll_sync", "preview/follow_theme"}) {
            // The key is passed as the failure message, since the loop would otherwise not tell
            // which one is absent.
            QVERIFY2(raw.contains(QLatin1String(key)), key);
        }
        // Read raw to pin the unit in the store: milliseconds, not the seconds of the spin box.
        QCOMPARE(raw.value(QStringLiteral("editor/autosave_interval_ms")).toInt(), interval_ms);
        const SettingsService settings;
        QCOMPARE(settings.load_autosave_settings().enabled, autosave);
        QCOMPARE(settings.load_auto_reload_enabled(), reload);
        QCOMPARE(settings.load_tree_auto_refresh_enabled(), tree);
        QCOMPARE(settings.load_scroll_sync_enabled(), sync);
        QCOMPARE(settings.load_preview_follows_theme(), follow_theme);
    }

    // Whether pages may take a library from the network: on by default,
    // read from the store and written back.
    void preferences_use_cdn() {
        // The default is on, so the test switches it off first; only then does the stored value
        // differ from what an unwritten key would give.
        PreferencesDialog fresh;
        QVERIFY(fresh.use_cdn()->isChecked());
        fresh.use_cdn()->setChecked(false);
        fresh.btn_save()->click();
        QCOMPARE(QSettings().value(QStringLiteral("pages/use_cdn")).toBool(), false);
        // A second dialog is built because the first one still holds the state in its own widget;
        // a fresh one can only know it from the store.
        PreferencesDialog again;
        QVERIFY(!again.use_cdn()->isChecked());
        again.use_cdn()->setChecked(true);
        again.btn_save()->click();
        QVERIFY(SettingsService().load_use_cdn());
    }

    // Covers the live link between the two widgets, within one open dialog and without saving. The
    // store is empty, so autosave starts on and the field starts enabled.
    void preferences_interval_follows_autosave() {
        PreferencesDialog dialog;
        QVERIFY(dialog.autosave_interval()->isEnabled());
        dialog.autosave_enabled()->setChecked(false);
        QVERIFY(!dialog.autosave_interval()->isEnabled());
        dialog.autosave_enabled()->setChecked(true);
        QVERIFY(dialog.autosave_interval()->isEnabled());
    }

    void dismissed_dialogs_store_nothing_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<Dismissal>("how");
        // Two dialogs times three ways of leaving give six rows, each named after its pair.
        for (const char* which : {"preferences", "pdf"}) {
            QTest::addRow("%s, Cancelar", which)
                << QString::fromLatin1(which) << Dismissal::cancel_button;
            QTest::addRow("%s, Escape", which) << QString::fromLatin1(which) << Dismissal::escape;
            QTest::addRow("%s, title-bar close", which)
                << QString::fromLatin1(which) << Dismissal::close_button;
        }
    }

    void dismissed_dialogs_store_nothing() {
        QFETCH(QString, which);
        QFETCH(Dismissal, how);
        if (which == QLatin1String("preferences")) {
            PreferencesDialog dialog;
            // These values all differ from the defaults, including 99 seconds against 8, so the
            // dialog really has changes to discard.
            set_dialog(dialog, {false, 99, false, false, false});
            dismiss(dialog, dialog.btn_cancel(), how);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        } else {
            PdfMarginsDialog dialog;
            // One change of each kind: a number, a check box and a combo box. Index 1 is the dark
            // theme, while the default is the light one.
            dialog.margin_left()->setValue(30);
            dialog.header_enabled()->setChecked(true);
            dialog.theme()->setCurrentIndex(1);
            dismiss(dialog, dialog.btn_cancel(), how);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        // The store was emptied before the row, so it must still have no keys at all. This also
        // catches a dialog that writes defaults while opening or closing.
        QCOMPARE(QSettings().allKeys(), QStringList());
    }

    // --- PDF settings --------------------------------------------------------

    void pdf_layout() {
        PdfMarginsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Márgenes PDF"));
        // Order matters here too. The rows with a spanning check box and the rows with a label are
        // read by the same helper, so both kinds appear in one list.
        QCOMPARE(form_rows(dialog),
                 (QStringList{
                     "Izquierda (mm)", "Arriba (mm)", "Derecha (mm)", "Abajo (mm)", "Cabecera",
                     "Cabecera izquierda", "Cabecera derecha", "Pie", "Pie izquierda",
                     "Pie derecha", "Numeración de páginas", "Tema PDF", "Motor de exportación",
                     "Portada (exportación de archivo)", "Índice (exportación de archivo)",
                     "Portada (exportación de directorio)", "Índice (exportación de directorio)",
                     "Tipografiar matemáticas, diagramas y código (motor web)"}));
        QCOMPARE(button_texts(dialog), (QStringList{"Guardar", "Cancelar"}));
        // Checks all the double spin boxes of the dialog, so one added for something other than a
        // margin would have to keep these limits or be excluded here.
        for (QDoubleSpinBox* spin : dialog.findChildren<QDoubleSpinBox*>()) {
            // One decimal is why a stored 12.34 shows as 12.3 and is saved that way.
            QCOMPARE(spin->decimals(), 1);
            QCOMPARE(spin->minimum(), 0.0);
            QCOMPARE(spin->maximum(), 50.0);
            QCOMPARE(spin->singleStep(), 1.0);
            QVERIFY(spin->prefix().isEmpty() && spin->suffix().isEmpty());
        }
        // Each entry is joined as "text=data" so that the visible wording and the value kept
        // behind it are checked together, along with their order. Other tests choose entries by
        // index: theme 1 is dark, engine 1 is the web engine and engine 2 the printer.
        QStringList themes, engines;
        for (int i = 0; i < dialog.theme()->count(); ++i) {
            themes << dialog.theme()->itemText(i) + QLatin1Char('=') +
                          dialog.theme()->itemData(i).toString();
        }
        for (int i = 0; i < dialog.engine()->count(); ++i) {
            engines << dialog.engine()->itemText(i) + QLatin1Char('=') +
                           dialog.engine()->itemData(i).toString();
        }
        QCOMPARE(themes, (QStringList{"Claro=light", "Oscuro=dark"}));
        QCOMPARE(engines,
                 (QStringList{"Auto=auto", "QtWebEngine=webengine", "Nativo (QPrinter)=printer"}));

        // The form is taller than the initial size; it must not be squeezed.
        dialog.show();
        // The layout applies its minimum size when the dialog is shown, so the height is only
        // meaningful after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.height() >= dialog.layout()->minimumSize().height());
        QVERIFY(dialog.width() >= 360);
    }

    void pdf_load_data() {
        QTest::addColumn<Stored>("stored");
        // margins; header on, left, right; footer on, left, right; numbers;
        // theme text; engine text; four structure flags; typeset
        QTest::addColumn<QList<double>>("margins");
        // A mixed list read by position: 0 to 2 are the header switch, left and right text, 3 to 5
        // the same for the footer, and 6 the page numbers.
        QTest::addColumn<QVariantList>("header_footer");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<bool>>("structure");
        QTest::addColumn<bool>("typeset");

        // With an empty store the header is off but already has its texts, while the footer is on
        // with an empty left side.
        const QVariantList default_hf{false, "{title}", "{date}", true, "", "{page}/{pages}", true};
        const QList<bool> all_on{true, true, true, true};
        QTest::newRow("empty store")
            << Stored{} << QList<double>{12.0, 12.0, 12.0, 12.0} << default_hf << "Claro"
            << "Auto" << all_on << true;
        // Covers both limits and the rounding: 60 is cut to 50, 12.34 becomes 12.3, the text
        // "7.25" is read as a number and becomes 7.3, and -3 is raised to 0.
        QTest::newRow("margins clamped and rounded")
            << Stored{{"pdf/margin_left_mm", 60},
                      {"pdf/margin_top_mm", 12.34},
                      {"pdf/margin_right_mm", "7.25"},
                      {"pdf/margin_bottom_mm", -3}}
            << QList<double>{50.0, 12.3, 7.3, 0.0} << default_hf << "Claro"
            << "Auto" << all_on << true;
        // Stored names are matched without regard to case, so "DARK" and "WebEngine" still find
        // their entries.
        QTest::newRow("capital DARK, capital engine name")
            << Stored{{"pdf/theme", "DARK"}, {"pdf/engine", "WebEngine"}}
            << QList<double>{12.0, 12.0, 12.0, 12.0} << default_hf << "Oscuro"
            << "QtWebEngine" << all_on << true;
        // A name that matches no entry must fall back to the default one and not leave the combo
        // box without a selection.
        QTest::newRow("unknown theme and engine")
            << Stored{{"pdf/theme", "sepia"}, {"pdf/engine", "laser"}}
            << QList<double>{12.0, 12.0, 12.0, 12.0} << default_hf << "Claro"
            << "Auto" << all_on << true;
        // Switches are stored as numbers or as text, and both must load. The four structure flags
        // come in the order file cover, file contents, directory cover, directory index, so 0, 1,
        // "0", 0 gives false, true, false, false. No theme is stored, hence "Claro".
        QTest::newRow("everything stored")
            << Stored{{"pdf/header_enabled", 1},      {"pdf/footer_enabled", 0},
                      {"pdf/header_left", "A"},       {"pdf/header_right", "B"},
                      {"pdf/footer_left", "C"},       {"pdf/footer_right", "D"},
                      {"pdf/page_numbers", 0},        {"pdf/engine", "printer"},
                      {"pdf/include_cover_file", 0},  {"pdf/include_toc_file", 1},
                      {"pdf/include_cover_dir", "0"}, {"pdf/include_index_dir", 0},
                      {"pdf/typeset_scripts", 1}}
            << QList<double>{12.0, 12.0, 12.0, 12.0}
            << QVariantList{true, "A", "B", false, "C", "D", false} << "Claro"
            << "Nativo (QPrinter)" << QList<bool>{false, true, false, false} << true;
    }

    void pdf_load() {
        QFETCH(Stored, stored);
        QFETCH(QList<double>, margins);
        QFETCH(QVariantList, header_footer);
        QFETCH(QString, theme);
        QFETCH(QString, engine);
        QFETCH(QList<bool>, structure);
        QFETCH(bool, typeset);
        store(stored);
        PdfMarginsDialog dialog;
        QCOMPARE(dialog.margin_left()->value(), margins[0]);
        QCOMPARE(dialog.margin_top()->value(), margins[1]);
        QCOMPARE(dialog.margin_right()->value(), margins[2]);
        QCOMPARE(dialog.margin_bottom()->value(), margins[3]);
        // QString::number always writes a decimal point, so this also requires the field to show a
        // point and not the comma of some locales.
        QCOMPARE(dialog.margin_top()->text(), QString::number(margins[1], 'f', 1));
        const bool header = header_footer[0].toBool();
        const bool footer = header_footer[3].toBool();
        QCOMPARE(dialog.header_enabled()->isChecked(), header);
        QCOMPARE(dialog.header_left()->text(), header_footer[1].toString());
        QCOMPARE(dialog.header_right()->text(), header_footer[2].toString());
        // The texts are filled in even when their switch is off; only editing is blocked. That is
        // why text and enabled state are checked separately.
        QCOMPARE(dialog.header_left()->isEnabled(), header);
        QCOMPARE(dialog.header_right()->isEnabled(), header);
        QCOMPARE(dialog.footer_enabled()->isChecked(), footer);
        QCOMPARE(dialog.footer_left()->text(), header_footer[4].toString());
        QCOMPARE(dialog.footer_right()->text(), header_footer[5].toString());
        QCOMPARE(dialog.footer_left()->isEnabled(), footer);
        QCOMPARE(dialog.footer_right()->isEnabled(), footer);
        QCOMPARE(dialog.page_numbers()->isChecked(), header_footer[6].toBool());
        // Page numbers have their own switch and stay available whether the header and footer are
        // on or off.
        QVERIFY(dialog.page_numbers()->isEnabled());
        QCOMPARE(dialog.theme()->currentText(), theme);
        QCOMPARE(dialog.engine()->currentText(), engine);
        QCOMPARE(dialog.include_cover_file()->isChecked(), structure[0]);
        QCOMPARE(dialog.include_toc_file()->isChecked(), structure[1]);
        QCOMPARE(dialog.include_cover_dir()->isChecked(), structure[2]);
        QCOMPARE(dialog.include_index_dir()->isChecked(), structure[3]);
        QCOMPARE(dialog.typeset_scripts()->isChecked(), typeset);
    }

    // Each row gives the stored keys, the edit, and the complete content expected in the store
    // afterwards, so a new PDF setting must be added to the defaults and to the changed map below.
    void pdf_save_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<std::function<void(PdfMarginsDialog&)>>("edit");
        QTest::addColumn<Stored>("expected");
        const std::function<void(PdfMarginsDialog&)> untouched = [](PdfMarginsDialog&) {
        };
        // Switches are expected as 0 and 1, not as booleans. The comparison is by text, so a
        // stored false would read "false" and fail against "0".
        const Stored defaults{
            {"pdf/margin_left_mm", 12.0},   {"pdf/margin_top_mm", 12.0},
            {"pdf/margin_right_mm", 12.0},  {"pdf/margin_bottom_mm", 12.0},
            {"pdf/header_enabled", 0},      {"pdf/footer_enabled", 1},
            {"pdf/header_left", "{title}"}, {"pdf/header_right", "{date}"},
            {"pdf/footer_left", ""},        {"pdf/footer_right", "{page}/{pages}"},
            {"pdf/page_numbers", 1},        {"pdf/theme", "light"},
            {"pdf/engine", "auto"},         {"pdf/include_cover_file", 1},
            {"pdf/include_toc_file", 1},    {"pdf/include_cover_dir", 1},
            {"pdf/include_index_dir", 1},   {"pdf/typeset_scripts", 1}};
        QTest::newRow("untouched empty store writes every key")
            << Stored{} << untouched << defaults;

        // Starts from the defaults and replaces what the dialog corrects on loading. Saving writes
        // the corrected form back: 60 becomes 50, 12.34 becomes 12.3 and "DARK" becomes "dark".
        Stored shown = defaults;
        shown["pdf/margin_left_mm"] = 50.0;
        shown["pdf/margin_top_mm"] = 12.3;
        shown["pdf/theme"] = "dark";
        QTest::newRow("stored as shown: 60, 12.34, DARK") << Stored{{"pdf/margin_left_mm", 60},
                                                                    {"pdf/margin_top_mm", 12.34},
                                                                    {"pdf/theme", "DARK"}}
                                                          << untouched << shown;

        const Stored changed{{"pdf/margin_left_mm", 5.5},       {"pdf/margin_top_mm", 0.0},
                             {"pdf/margin_right_mm", 50.0},     {"pdf/margin_bottom_mm", 20.0},
                             {"pdf/header_enabled", 1},         {"pdf/footer_enabled", 0},
                             {"pdf/header_left", "Cab {path}"}, {"pdf/header_right", ""},
                             {"pdf/footer_left", "pie oculto"}, {"pdf/footer_right", "{page}"},
                             {"pdf/page_numbers", 0},           {"pdf/theme", "dark"},
                             {"pdf/engine", "printer"},         {"pdf/include_cover_file", 0},
                             {"pdf/include_toc_file", 1},       {"pdf/include_cover_dir", 1},
                             {"pdf/include_index_dir", 0},      {"pdf/typeset_scripts", 1}};
        QTest::newRow("every widget changed, disabled footer texts kept")
            << Stored{} << std::function<void(PdfMarginsDialog&)>([](PdfMarginsDialog& dialog) {
                   dialog.margin_left()->setValue(5.5);
                   dialog.margin_top()->setValue(0.0);
                   // Above the limit on purpose: the spin box cuts 80 to 50, which is the value
                   // expected in the store.
                   dialog.margin_right()->setValue(80.0);
                   dialog.margin_bottom()->setValue(20.0);
                   dialog.header_enabled()->setChecked(true);
                   dialog.header_left()->setText(QStringLiteral("Cab {path}"));
                   dialog.header_right()->clear();
                   // The footer texts are set and the footer is then switched off, which disables
                   // both fields. Their contents must be saved all the same, so the user finds
                   // them again later.
                   dialog.footer_left()->setText(QStringLiteral("pie oculto"));
                   dialog.footer_right()->setText(QStringLiteral("{page}"));
                   dialog.footer_enabled()->setChecked(false);
                   dialog.page_numbers()->setChecked(false);
                   dialog.theme()->setCurrentIndex(1);
                   // Index 2 is the printer engine. The store must receive the data behind the
                   // entry, "printer", and not its visible text.
                   dialog.engine()->setCurrentIndex(2);
                   dialog.include_cover_file()->setChecked(false);
                   dialog.include_index_dir()->setChecked(false);
                   dialog.typeset_scripts()->setChecked(true);
               })
            << changed;
        // The defaults with a single difference, so this row also shows that choosing an engine
        // leaves the other keys alone.
        Stored web = defaults;
        web["pdf/engine"] = "webengine";
        QTest::newRow("web engine chosen")
            << Stored{} << std::function<void(PdfMarginsDialog&)>([](PdfMarginsDialog& dialog) {
                   dialog.engine()->setCurrentIndex(1);
               })
            << web;
    }

    void pdf_save() {
        QFETCH(Stored, stored);
        QFETCH(std::function<void(PdfMarginsDialog&)>, edit);
        QFETCH(Stored, expected);
        store(stored);
        PdfMarginsDialog dialog;
        edit(dialog);
        dialog.btn_save()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QSettings raw;
        // The count shows that no unexpected key was written. It is also needed for absent keys: a
        // missing one reads as empty text, which would match the empty left footer in the loop
        // below.
        QCOMPARE(raw.allKeys().size(), expected.size());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QVariant value = raw.value(it.key());
            // Margins are compared as numbers, since their text form may differ after storage. The
            // fuzzy comparison is relative, so for an expected 0.0 only an exact zero passes.
            if (it.value().typeId() == QMetaType::Double) {
                QVERIFY2(qFuzzyCompare(value.toDouble(), it.value().toDouble()),
                         qPrintable(it.key() + QStringLiteral(": ") + value.toString()));
            } else {
                QCOMPARE(value.toString(), it.value().toString());
            }
        }
    }

    // Follows the switches while the dialog is open. From an empty store the header starts off and
    // the footer on, so each is taken through both states from the opposite side.
    void pdf_enable_rules() {
        PdfMarginsDialog dialog;
        QVERIFY(!dialog.header_left()->isEnabled());
        dialog.header_enabled()->setChecked(true);
        QVERIFY(dialog.header_left()->isEnabled());
        QVERIFY(dialog.header_right()->isEnabled());
        dialog.header_enabled()->setChecked(false);
        QVERIFY(!dialog.header_left()->isEnabled());
        QVERIFY(!dialog.header_right()->isEnabled());

        dialog.footer_enabled()->setChecked(false);
        QVERIFY(!dialog.footer_left()->isEnabled());
        QVERIFY(!dialog.footer_right()->isEnabled());
        // Checked while the footer is off, because the page number switch must not be tied to it.
        QVERIFY(dialog.page_numbers()->isEnabled());
        dialog.footer_enabled()->setChecked(true);
        QVERIFY(dialog.footer_left()->isEnabled());
        QVERIFY(dialog.footer_right()->isEnabled());
    }

    // --- Diagnostics ---------------------------------------------------------

    void diagnostics_dialog() {
        const QString vendor = vendor_dir();
        // Removes the local copy so that the report starts with all libraries missing, whatever an
        // earlier run left behind. It also makes the later check that the dialog creates the
        // folder meaningful; a folder that is already absent counts as removed.
        QVERIFY(QDir(vendor).removeRecursively());
        const QString app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

        // The answer about the web engine is passed in as a function, so the report does not
        // depend on whether the machine running the test has the module.
        DiagnosticsDialog dialog(nullptr, [] {
            return WebEngineAvailability{false, QStringLiteral("sin módulo")};
        });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Diagnóstico"));
        QCOMPARE(dialog.size(), QSize(760, 520));
        // findChild returns the first label in the object tree, so the introductory text must stay
        // ahead of other labels.
        QCOMPARE(dialog.findChild<QLabel*>()->text(),
                 QStringLiteral("El entorno del programa y la copia local de las bibliotecas"));
        QCOMPARE(button_texts(dialog), (QStringList{"Abrir carpeta de caché", "Copiar", "Cerrar"}));
        QVERIFY(dialog.report()->isReadOnly());
        // Opening the dialog makes the cache folder.
        QVERIFY(QFileInfo(vendor).isDir());

        const QString report = dialog.report()->toPlainText();
        // The report is checked by line number from here on, so a line added near its top shifts
        // all the later indexes. value() and mid() give empty results past the end, and a short
        // report fails the comparison without stopping the program.
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Motor web (QtWebEngine) disponible: no"));
        QCOMPARE(lines.value(1), QStringLiteral("Motivo: sin módulo"));
        QCOMPARE(lines.value(2), QStringLiteral("Carpeta de datos del programa: ") +
                                     QDir::toNativeSeparators(app_data));
        QCOMPARE(lines.value(3), QStringLiteral("Copia local de las bibliotecas: ") +
                                     QDir::toNativeSeparators(vendor));
        QCOMPARE(lines.mid(6, 6).filter(QStringLiteral("- FALTA  ")).size(), 6);
        QCOMPARE(lines.value(12), QStringLiteral("- FALTA  ") +
                                      QDir::toNativeSeparators(QStringLiteral("katex/fonts")));
        // Where each library comes from: no copy here, so the CDN.
        QCOMPARE(lines.value(14), QStringLiteral("De dónde toman las páginas cada biblioteca:"));
        QCOMPARE(lines.mid(15, 6).filter(QRegularExpression(QStringLiteral("^- .+: CDN$"))).size(),
                 6);
        QVERIFY(lines.value(24).startsWith(QStringLiteral("- tavrin-prefetch es un programa")));
        QVERIFY(lines.value(25).startsWith(QStringLiteral("    ")));
        QVERIFY(lines.value(25).contains(QStringLiteral("tavrin-prefetch")));
        QVERIFY(!report.endsWith(QLatin1Char('\n')));

        QList<QUrl> opened;
        // The opener is replaced so that the click records the address and starts no file manager.
        // It captures a local list by reference, so it must be put back before this function
        // returns, and no check that could return early stands between.
        set_url_opener_for_testing([&](const QUrl& url) { opened.append(url); });
        dialog.btn_open_vendor()->click();
        set_url_opener_for_testing({});
        // Compared in canonical form, because the folder may be reached through a symbolic link.
        // The folder must exist by now, since canonicalFilePath() is empty for a path that does
        // not.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(vendor).canonicalFilePath())});

        // Emptied first, so text left by an earlier copy cannot make the check pass.
        QApplication::clipboard()->clear();
        dialog.btn_copy()->click();
        QCOMPARE(QApplication::clipboard()->text(), report);

        // Built once: a cache filled meanwhile shows only in a new dialog.
        write_bytes(vendor + QStringLiteral("/katex/katex.min.css"), "body{}");
        QCOMPARE(dialog.report()->toPlainText(), report);
        // This time the engine is reported as available, so the reason line disappears and the
        // data folder follows directly on the first line.
        DiagnosticsDialog again(nullptr, [] { return WebEngineAvailability{true, QString()}; });
        const QString renewed = again.report()->toPlainText();
        QVERIFY(renewed.startsWith(QStringLiteral(
            "Motor web (QtWebEngine) disponible: sí\nCarpeta de datos del programa: ")));
        QVERIFY(renewed.contains(
            QStringLiteral("- OK  %1 (6 bytes)")
                .arg(QDir::toNativeSeparators(QStringLiteral("katex/katex.min.css")))));
        // The same file changes both parts of the report: it is listed as present, and its source
        // turns from the CDN to the local copy.
        QVERIFY(renewed.contains(QStringLiteral("- %1: caché").arg(
            QDir::toNativeSeparators(QStringLiteral("katex/katex.min.css")))));

        dialog.btn_close()->click();
        // Closing this dialog counts as accepted, unlike the other two, where leaving without
        // saving is a rejection.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // --- From the main window -------------------------------------------------

    void menu_entries_run_the_dialogs_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("preferences") << "Ver"
                                     << "Preferencias…"
                                     << "Preferencias";
        QTest::newRow("pdf settings") << "Ver"
                                      << "Márgenes PDF…"
                                      << "Márgenes PDF";
        QTest::newRow("diagnostics") << "Ayuda"
                                     << "Diagnóstico…"
                                     << "Diagnóstico";
    }

    void menu_entries_run_the_dialogs() {
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        MainWindow window(std::make_unique<SettingsService>(), AppPreferences());
        QAction* action = nullptr;
        // Looks the entry up by its visible text, as a user would find it, so a renamed entry ends
        // in a null action and fails below.
        for (QAction* candidate : menu_titled(window, menu)->actions()) {
            if (candidate->text() == entry) {
                action = candidate;
            }
        }
        QVERIFY(action != nullptr);
        ScriptedDialogs dialogs;
        QWidget* parent = nullptr;
        // The answer must be in place before the action is triggered, because the dialog runs
        // inside trigger(). The parent is recorded in there, while the dialog still exists.
        dialogs.answer_dialog([&](QDialog& dialog) {
            parent = dialog.parentWidget();
            return int(QDialog::Rejected);
        });
        action->trigger();
        // The dialog must belong to the main window, so that it is placed over it and is modal to
        // it.
        QCOMPARE(parent, &window);
        // value(0) gives an empty record when no dialog was opened, so that case fails on the
        // title and does not read past the end.
        QCOMPARE(dialogs.asked().value(0).title, title);
    }

    void preferences_shortcut() {
        MainWindow window(std::make_unique<SettingsService>(), AppPreferences());
        window.show();
        // Shortcuts only work in the active window, so the key sequence must wait for activation
        // and not just for the window to be visible.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ScriptedDialogs dialogs;
        dialogs.answer_dialog([](QDialog& dialog) {
            return qobject_cast<PreferencesDialog*>(&dialog) ? int(QDialog::Rejected) : -1;
        });
        QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+,")));
        // Checked before the list is indexed: a failed QCOMPARE returns from the test, so the next
        // line is reached only when there is an entry.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Preferencias"));
    }

    // After "Guardar" the open editor and the workspace follow the new values
    // at once; after "Cancelar" nothing is applied.
    void accepted_preferences_are_applied() {
        QTemporaryDir dir;
        // The temporary folder may lie behind a symbolic link. The watched paths are compared as
        // text below, so the test works with the canonical form from the start.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString path = root + QStringLiteral("/nota.md");
        write_bytes(path, "# Nota\n");
        MainWindow window(std::make_unique<SettingsService>(), AppPreferences());
        window.open_directory_path(root);
        window.open_file(path);
        EditorSubWindow* editor = window.editor_for(path);
        QVERIFY(editor != nullptr);
        // The timer, the watcher and the action are looked up once and used again after each
        // dialog. New preferences must therefore act on these same objects and not on
        // replacements.
        auto* timer = editor->findChild<QTimer*>(QStringLiteral("autosave_timer"));
        auto* watcher = editor->findChild<QFileSystemWatcher*>();
        QAction* sync = toolbar_action(*editor, QStringLiteral("Sync scroll"));
        QVERIFY(timer && watcher && sync);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 8000);
        // Retried for a while, because the file may come under watch only after events have been
        // processed.
        QTRY_COMPARE(watcher->files(), QStringList{path});
        QVERIFY(sync->isChecked());
        QVERIFY(window.watched_folders().contains(root));

        // Opens the dialog through the window's own action, fills it in and ends it with the
        // chosen button. The scripted answers live for one run only, so each call starts with a
        // fresh one.
        const auto run = [&](const Prefs& prefs, bool save) {
            ScriptedDialogs dialogs;
            dialogs.answer_dialog([&](QDialog& dialog) {
                // The cast to a reference throws if another kind of dialog appears, so the script
                // cannot go on with the wrong one.
                auto& preferences = dynamic_cast<PreferencesDialog&>(dialog);
                set_dialog(preferences, prefs);
                (save ? preferences.btn_save() : preferences.btn_cancel())->click();
                // Passes on the result that the clicked button left in the dialog, so the window
                // sees the same outcome as with a real user.
                return dialog.result();
            });
            window.findChild<QAction*>(QStringLiteral("action_preferences"))->trigger();
        };

        // Everything is switched off first, because the window started with everything on and only
        // a change shows that the values were applied.
        run({false, 30, false, false, false}, true);
        QVERIFY(!timer->isActive());
        QVERIFY(watcher->files().isEmpty());
        QVERIFY(!sync->isChecked());
        QVERIFY(window.watched_folders().isEmpty());

        // Switching back on must restore all of it at once. The interval of 5 seconds differs from
        // the initial 8, so 5000 proves that the new value reached the timer.
        run({true, 5, true, true, true}, true);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5000);
        QCOMPARE(watcher->files(), QStringList{path});
        QVERIFY(sync->isChecked());
        QVERIFY(window.watched_folders().contains(root));

        // Another part of the program changes the store; a cancelled dialog
        // must not make the editor pick that up.
        SettingsService().save_autosave_settings(false, 9000);
        // The dialog's values also differ from the current state, so the checks below catch both
        // mistakes: applying the cancelled entries and picking up the changed store. The timer
        // must still run at 5000.
        run({false, 9, false, false, false}, false);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5000);
        QCOMPARE(watcher->files(), QStringList{path});
        QVERIFY(sync->isChecked());
        QVERIFY(window.watched_folders().contains(root));
    }
};

// The test class is declared in a source file and not in a header, so the code that moc generates
// for it has to be included here, after the class.
TAVRIN_TEST_MAIN(TestSettingsDialogs)
#include "test_settings_dialogs.moc"
