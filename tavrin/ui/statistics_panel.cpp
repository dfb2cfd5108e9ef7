/*
 * Shows counts, session figures and goals in a dock, as plain labels that the owner refreshes
 * through the show_ methods. The builders give the value labels object names such as
 * "document_words", and the methods that fill them find them again by those names, so both sides
 * must change together. Goals travel both ways: show_goals sets the boxes silently, while an edit
 * by the user leaves as a signal.
 */
#include "ui/statistics_panel.h"

#include "services/writing_goals.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// Fits an int, which is what QSpinBox holds; set_value relies on that when it narrows a 64-bit
// goal.
constexpr int max_goal = 10'000'000;

QSpinBox* make_goal_box(const QString& name) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, max_goal);
    box->setSingleStep(100);
    // Shown in place of the number at the range's minimum, so 0 reads as having no goal.
    box->setSpecialValueText(QStringLiteral("Sin objetivo"));
    box->setSuffix(QStringLiteral(" palabras"));
    // One signal when the user is done, not one per digit typed.
    box->setKeyboardTracking(false);
    return box;
}

// Blocks the box's signals, so that showing a stored goal does not come back as if the user had
// set it. The limit is applied before the cast: 3,000,000,000 becomes 10,000,000 instead of
// overflowing the int.
void set_value(QSpinBox* box, qint64 value) {
    const QSignalBlocker quiet(box);
    box->setValue(int(std::min<qint64>(value, max_goal)));
}

} // namespace

StatisticsPanel::StatisticsPanel(QWidget* parent)
    : QDockWidget(QStringLiteral("Estadísticas"), parent) {
    setObjectName(QStringLiteral("dock_statistics"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(make_counts_box(QStringLiteral("Documento"), QStringLiteral("document")));
    selection_box_ = make_counts_box(QStringLiteral("Selección"), QStringLiteral("selection"));
    selection_box_->hide();
    layout->addWidget(selection_box_);
    layout->addWidget(make_session_box());
    layout->addWidget(make_goals_box());
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    setWidget(scroll);
    // Must come last: it uses document_goal_ and selection_box_ and looks the labels up among the
    // dock's descendants, where they are only once setWidget has taken the scroll area in.
    show_no_document();
}

QLabel* StatisticsPanel::add_row(QFormLayout& form, const QString& label, const QString& name) {
    auto* value = new QLabel;
    value->setObjectName(name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form.addRow(label, value);
    return value;
}

// Document and selection get the same rows, told apart by the prefix: "words" becomes
// "document_words" in one and "selection_words" in the other. fill_counts looks up these names and
// uses the labels without a null check, so a row renamed or removed here must change there too.
QGroupBox* StatisticsPanel::make_counts_box(const QString& title, const QString& prefix) {
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    const QString rows[][2] = {
        {QStringLiteral("Palabras"), QStringLiteral("words")},
        {QStringLiteral("Caracteres con espacios"), QStringLiteral("chars")},
        {QStringLiteral("Caracteres sin espacios"), QStringLiteral("chars_no_spaces")},
        {QStringLiteral("Frases"), QStringLiteral("sentences")},
        {QStringLiteral("Párrafos"), QStringLiteral("paragraphs")},
        {QStringLiteral("Páginas"), QStringLiteral("pages")},
        {QStringLiteral("Tiempo de lectura"), QStringLiteral("reading_time")},
        {QStringLiteral("Tiempo de habla"), QStringLiteral("speaking_time")},
        {QStringLiteral("Fernández-Huerta"), QStringLiteral("fernandez_huerta")},
        {QStringLiteral("Szigriszt-Pazos"), QStringLiteral("szigriszt_pazos")},
        {QStringLiteral("INFLESZ"), QStringLiteral("inflesz")},
        {QStringLiteral("Flesch"), QStringLiteral("flesch")},
    };
    for (const auto& [label, name] : rows) {
        add_row(*form, label, prefix + QLatin1Char('_') + name);
    }
    return box;
}

QGroupBox* StatisticsPanel::make_session_box() {
    auto* box = new QGroupBox(QStringLiteral("Sesión"));
    auto* form = new QFormLayout(box);
    add_row(*form, QStringLiteral("Palabras escritas"), QStringLiteral("session_words"));
    add_row(*form, QStringLiteral("Tiempo escribiendo"), QStringLiteral("session_time"));
    add_row(*form, QStringLiteral("Palabras por minuto"), QStringLiteral("session_wpm"));
    return box;
}

QGroupBox* StatisticsPanel::make_goals_box() {
    auto* box = new QGroupBox(QStringLiteral("Objetivos"));
    auto* form = new QFormLayout(box);
    document_goal_ = make_goal_box(QStringLiteral("document_goal"));
    daily_goal_ = make_goal_box(QStringLiteral("daily_goal"));
    form->addRow(QStringLiteral("Objetivo del documento"), document_goal_);
    // The empty caption puts the progress text in the field column, right under its goal box.
    add_row(*form, QString(), QStringLiteral("document_progress"));
    form->addRow(QStringLiteral("Objetivo diario"), daily_goal_);
    add_row(*form, QString(), QStringLiteral("daily_progress"));
    // Fires for 0 as well, which is how the listener learns that the goal was removed.
    connect(document_goal_, &QSpinBox::valueChanged, this,
            [this](int words) { Q_EMIT document_goal_set(words); });
    connect(daily_goal_, &QSpinBox::valueChanged, this,
            [this](int words) { Q_EMIT daily_goal_set(words); });
    return box;
}

void StatisticsPanel::fill_counts(const QString& prefix, const ProseCounts& counts,
                                  ProseLanguage language, int reading_wpm) {
    // Sets a row's text and, when it is empty, hides the row together with its caption. The form
    // is reached through the label's parent, so the same code serves both boxes.
    const auto put = [&](const char* name, const QString& text) {
        auto* label = findChild<QLabel*>(prefix + QLatin1Char('_') + QLatin1String(name));
        label->setText(text);
        // A row shows only where it has a value.
        if (auto* form = qobject_cast<QFormLayout*>(label->parentWidget()->layout())) {
            form->setRowVisible(label, !text.isEmpty());
        }
    };
    put("words", QString::number(counts.words));
    put("chars", QString::number(counts.chars));
    put("chars_no_spaces", QString::number(counts.chars_no_spaces));
    put("sentences", QString::number(counts.sentences));
    put("paragraphs", QString::number(counts.paragraphs));
    put("pages", decimal_text(pages_of(counts.words)));
    // The reading speed comes from the caller, while the speaking speed is a constant.
    put("reading_time", duration_text(seconds_at(counts.words, reading_wpm)));
    put("speaking_time", duration_text(seconds_at(counts.words, speaking_wpm)));
    // Readability depends on the language: a Spanish text shows the three Spanish rows and hides
    // Flesch, an English one does the reverse. With no words, or in another language, the four
    // texts are empty and their rows disappear.
    const bool spanish = language == ProseLanguage::spanish && counts.words > 0;
    const bool english = language == ProseLanguage::english && counts.words > 0;
    // Kept in a variable because it feeds two rows, the number itself and its INFLESZ band.
    const double perspicuity = szigriszt_pazos(counts);
    put("fernandez_huerta", spanish ? decimal_text(fernandez_huerta(counts)) : QString());
    put("szigriszt_pazos", spanish ? decimal_text(perspicuity) : QString());
    put("inflesz", spanish ? inflesz_scale(perspicuity) : QString());
    put("flesch", english ? decimal_text(flesch_reading_ease(counts)) : QString());
}

// Zero words leave the readability rows hidden, so the language passed here has no visible effect.
// The daily goal stays editable, as it does not belong to a document.
void StatisticsPanel::show_no_document() {
    fill_counts(QStringLiteral("document"), ProseCounts{}, ProseLanguage::spanish,
                default_reading_wpm);
    selection_box_->hide();
    document_goal_->setEnabled(false);
}

void StatisticsPanel::show_document(const ProseCounts& counts, ProseLanguage language,
                                    int reading_wpm) {
    fill_counts(QStringLiteral("document"), counts, language, reading_wpm);
    document_goal_->setEnabled(true);
}

void StatisticsPanel::show_selection(const std::optional<ProseCounts>& counts,
                                     ProseLanguage language, int reading_wpm) {
    // Without a selection the old figures stay in the hidden box; they are replaced before it is
    // shown again.
    if (counts) {
        fill_counts(QStringLiteral("selection"), *counts, language, reading_wpm);
    }
    selection_box_->setVisible(counts.has_value());
}

void StatisticsPanel::show_session(qint64 net_words, qint64 typing_ms, double words_per_minute) {
    findChild<QLabel*>(QStringLiteral("session_words"))->setText(QString::number(net_words));
    // Integer division drops the started second: 59,999 ms count as 59 s.
    findChild<QLabel*>(QStringLiteral("session_time"))->setText(duration_text(typing_ms / 1000));
    findChild<QLabel*>(QStringLiteral("session_wpm"))
        ->setText(QString::number(qRound(words_per_minute)));
}

// A missing document goal and a goal of 0 look the same: the box reads "Sin objetivo" and the
// progress is empty. Without a daily goal the day's words still appear, as "Hoy: 350" for 350
// words. The progress texts use the goals as passed, not the limited values in the boxes.
// document_goal is dereferenced only when value_or(0) is above 0, so it holds a value there.
void StatisticsPanel::show_goals(std::optional<qint64> document_goal, qint64 document_words,
                                 qint64 daily_goal, qint64 daily_words) {
    set_value(document_goal_, document_goal.value_or(0));
    set_value(daily_goal_, daily_goal);
    findChild<QLabel*>(QStringLiteral("document_progress"))
        ->setText(document_goal.value_or(0) > 0 ? goal_text(document_words, *document_goal)
                                                : QString());
    findChild<QLabel*>(QStringLiteral("daily_progress"))
        ->setText(daily_goal > 0 ? goal_text(daily_words, daily_goal)
                                 : QStringLiteral("Hoy: %1").arg(daily_words));
}

// closed() follows the base class's handling of the event. Hiding the dock with hide() does not
// pass through here and sends nothing.
void StatisticsPanel::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    Q_EMIT closed();
}

// Takes the full object name, such as "document_pages". An unknown name gives an empty string, the
// same as a row without a value.
QString StatisticsPanel::value(const QString& row) const {
    const auto* label = findChild<QLabel*>(row);
    return label != nullptr ? label->text() : QString();
}

} // namespace tavrin
