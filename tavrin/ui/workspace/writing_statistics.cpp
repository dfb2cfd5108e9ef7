/*
 * Follows the document in front, counts its words in background jobs and spreads the result over
 * the session, the day's tally, the goals and the panel. An edit restarts a pause timer, whose end
 * starts count_document; the job's result comes back to take_document_counts, which updates the
 * totals and then the displays. Selections take a similar path with their own timer and job, but
 * reach the panel alone. follow changes the document and resets the state tied to the old one:
 * timers, connections, path and last word count.
 */
#include "ui/workspace/writing_statistics.h"

#include "services/latest_job.h"
#include "ui/document/document_readouts.h"
#include "ui/document/goal_readout.h"
#include "ui/editor_subwindow.h"
#include "ui/statistics_panel.h"

#include <QAction>
#include <QDate>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <utility>

namespace tavrin {

namespace {

// The language travels with the counts because it is guessed inside the job and the display needs
// both.
struct Counted {
    ProseCounts counts;
    ProseLanguage language = ProseLanguage::spanish;
};

// Works on its arguments alone, without widgets or members, which lets it run away from the
// window's thread.
Counted count_markdown(const QString& text, const QStringList& spell_languages) {
    const ProseLanguage language = guess_prose_language(text, spell_languages);
    return {count_prose(text, language), language};
}

} // namespace

WritingStatistics::WritingStatistics(QMainWindow& window, QMdiArea& area,
                                     std::function<void(const QString&)> notify)
    : QObject(&window)
    , notify_(std::move(notify))
    , area_(&area)
    , panel_(new StatisticsPanel(&window))
    , pause_(new QTimer(this))
    , selection_pause_(new QTimer(this))
    , document_job_(std::make_unique<LatestJob>())
    , selection_job_(std::make_unique<LatestJob>())
    , leaving_job_(std::make_unique<LatestJob>()) {
    // Started before an edit can arrive, since on_edit reads the elapsed time as its time stamp.
    clock_.start();
    window.addDockWidget(Qt::RightDockWidgetArea, panel_);
    panel_->setVisible(settings_.panel_visible());
    // The window's own action, kept in step with the dock, which its close
    // button and a restored layout also show or hide.
    toggle_ = new QAction(QStringLiteral("Estadísticas"), &window);
    toggle_->setObjectName(QStringLiteral("action_statistics"));
    toggle_->setCheckable(true);
    toggle_->setChecked(settings_.panel_visible());
    connect(panel_->toggleViewAction(), &QAction::toggled, toggle_, &QAction::setChecked);
    // Only the user's choice is kept: the panel also hides as the window
    // goes.
    connect(toggle_, &QAction::triggered, this, [this](bool on) {
        panel_->setVisible(on);
        settings_.set_panel_visible(on);
    });
    connect(panel_, &StatisticsPanel::closed, this, [this] { settings_.set_panel_visible(false); });
    pause_->setSingleShot(true);
    pause_->setInterval(pause_ms);
    connect(pause_, &QTimer::timeout, this, &WritingStatistics::count_document);
    selection_pause_->setSingleShot(true);
    selection_pause_->setInterval(pause_ms);
    connect(selection_pause_, &QTimer::timeout, this, &WritingStatistics::count_selection);
    connect(&area, &QMdiArea::subWindowActivated, this, &WritingStatistics::follow);
    connect(panel_, &StatisticsPanel::document_goal_set, this,
            &WritingStatistics::set_document_goal);
    connect(panel_, &StatisticsPanel::daily_goal_set, this, &WritingStatistics::set_daily_goal);
    show_goals();
}

// Defined here because LatestJob is only declared in the header, and unique_ptr needs the whole
// type to delete it.
WritingStatistics::~WritingStatistics() = default;

QAction* WritingStatistics::toggle_action() const {
    return toggle_;
}

void WritingStatistics::follow(QMdiSubWindow* sub) {
    auto* editor = sub != nullptr ? qobject_cast<EditorSubWindow*>(sub->widget()) : nullptr;
    // The area reports no window in front also while the main window is
    // inactive (a dialog on top); the document stays the one in front.
    if ((editor != nullptr && editor == current_) ||
        (editor == nullptr && area_->currentSubWindow() != nullptr)) {
        return;
    }
    // A running pause means edits that have not been counted. They go to a job of their own, apart
    // from the one that counts the next document, and the result updates the session but not the
    // panel, which by then belongs to another document.
    if (current_ && pause_->isActive()) {
        // Words typed just before leaving still count as written.
        const QString path = current_path_;
        // The capture reads the text now, before current_ changes below, so the job keeps the
        // words of the document being left.
        leaving_job_->run<Counted>(
            [text = current_->text(), languages = settings_.spell_languages()] {
                return count_markdown(text, languages);
            },
            [this, path](const Counted& counted) { session_.observe(path, counted.counts.words); });
    }
    // From here on nothing of the old document may fire: a late timeout would count the new
    // document, and an edit signal from the old editor would restart the pause for it.
    pause_->stop();
    selection_pause_->stop();
    disconnect(edits_);
    disconnect(selection_);
    current_ = editor;
    // -1 says that no count exists yet, so the first one is not taken for progress towards the
    // goal.
    document_words_ = -1;
    panel_->show_selection(std::nullopt, language_, settings_.reading_wpm());
    if (editor == nullptr) {
        current_path_.clear();
        document_job_->drop_pending();
        panel_->show_no_document();
        show_goals();
        return;
    }
    current_path_ = editor->file_path();
    edits_ = connect(editor->editor(), &QTextEdit::textChanged, this, &WritingStatistics::on_edit);
    // qOverload<> picks the start() without arguments, which uses the interval set in the
    // constructor.
    selection_ = connect(editor->editor(), &QTextEdit::selectionChanged, selection_pause_,
                         qOverload<>(&QTimer::start));
    // Counted at once, without waiting for an edit, so that the panel fills as soon as the
    // document comes to the front.
    count_document();
    show_goals();
}

void WritingStatistics::on_edit() {
    session_.edited(clock_.elapsed());
    pause_->start();
}

void WritingStatistics::count_document() {
    // A document still loading holds part of its text, and session_ would take the count of that
    // part for the whole.
    if (!current_ || current_->is_loading()) {
        return;
    }
    // Copied so that the result is credited to the document it was counted from, whatever
    // current_path_ holds when the job ends.
    const QString path = current_path_;
    document_job_->run<Counted>(
        [text = current_->text(), languages = settings_.spell_languages()] {
            return count_markdown(text, languages);
        },
        [this, path](const Counted& counted) {
            take_document_counts(path, counted.counts, counted.language);
        });
}

void WritingStatistics::count_selection() {
    // With the panel hidden a selection count would be seen nowhere. count_document has no such
    // test, because the session and the goals need its result either way.
    if (!current_ || !panel_->isVisible()) {
        return;
    }
    const QTextCursor cursor = current_->editor()->textCursor();
    if (!cursor.hasSelection()) {
        // Dropped so that a count waiting from an earlier selection does not appear after the
        // selection was cleared.
        selection_job_->drop_pending();
        panel_->show_selection(std::nullopt, language_, settings_.reading_wpm());
        return;
    }
    // The selection marks its paragraphs with U+2029.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    selection_job_->run<Counted>(
        [text, languages = settings_.spell_languages()] { return count_markdown(text, languages); },
        [this](const Counted& counted) {
            panel_->show_selection(counted.counts, counted.language, settings_.reading_wpm());
        });
}

void WritingStatistics::take_document_counts(const QString& document, const ProseCounts& counts,
                                             ProseLanguage language) {
    const qint64 written = session_.observe(document, counts.words);
    // Saved before it is overwritten on the next line; the goal test below compares the last count
    // with this one.
    const qint64 before = document_words_;
    document_words_ = counts.words;
    language_ = language;
    const QDate today = QDate::currentDate();
    // Adding 0 words gives today's tally as it stands before this count, which is the starting
    // point for the daily goal test.
    const DailyWords daily_before = add_daily_words(settings_.daily_words(), today, 0);
    const DailyWords daily = add_daily_words(daily_before, today, written);
    if (written != 0) {
        settings_.set_daily_words(daily);
    }
    // The document's message comes first, and one count gives one message at most. With a goal of
    // 500, a document opened at 620 words has before at -1 and stays quiet, while a step from 490
    // to 505 is announced.
    if (before >= 0 && goal_reached(before, counts.words, settings_.document_goal(document))) {
        notify_(QStringLiteral("Objetivo del documento alcanzado: %1 palabras")
                    .arg(settings_.document_goal(document)));
    } else if (goal_reached(daily_before.words, daily.words, settings_.daily_goal())) {
        notify_(
            QStringLiteral("Objetivo diario alcanzado: %1 palabras").arg(settings_.daily_goal()));
    }
    panel_->show_document(counts, language, settings_.reading_wpm());
    panel_->show_session(session_.net_words(), session_.typing_ms(), session_.words_per_minute());
    // Last, because it reads document_words_ and the stored daily words, both of which were
    // updated above.
    show_goals();
}

void WritingStatistics::set_document_goal(qint64 words) {
    // The goal is stored by path, so without a document in front there is nothing to file it
    // under.
    if (!current_path_.isEmpty()) {
        settings_.set_document_goal(current_path_, words);
        show_goals();
    }
}

void WritingStatistics::set_daily_goal(qint64 words) {
    settings_.set_daily_goal(words);
    show_goals();
}

void WritingStatistics::show_goals() {
    const qint64 daily_goal = settings_.daily_goal();
    const qint64 daily_words =
        add_daily_words(settings_.daily_words(), QDate::currentDate(), 0).words;
    const std::optional<qint64> document_goal =
        current_path_.isEmpty() ? std::nullopt
                                : std::optional<qint64>(settings_.document_goal(current_path_));
    // Before the first count the value is -1, which is shown as 0 words.
    const qint64 document_words = std::max<qint64>(document_words_, 0);
    panel_->show_goals(document_goal, document_words, daily_goal, daily_words);
    auto* row = current_ ? current_->findChild<DocumentReadouts*>() : nullptr;
    if (row == nullptr) {
        return;
    }
    // The document's own goal comes first; without one, the day's.
    GoalReadout* readout = GoalReadout::of(*row);
    // A goal of 0 counts as none, just like having no document path, and the bar then shows the
    // day's words under "Hoy".
    if (document_goal.value_or(0) > 0) {
        readout->show_goal(QStringLiteral("Objetivo"), document_words, *document_goal);
    } else {
        readout->show_goal(QStringLiteral("Hoy"), daily_words, daily_goal);
    }
}

} // namespace tavrin
