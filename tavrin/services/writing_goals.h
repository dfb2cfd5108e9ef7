#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

namespace tavrin {

// What the user has written since the program started: the net change of
// words over every document (a document's words when first seen are not
// counted as written), and the time spent typing. Times come in as
// milliseconds on any steady clock.
class WritingSession {
public:
    // A pause longer than this between two edits is time away, not typing.
    static constexpr qint64 typing_gap_ms = 5000;

    // The words of a document as now counted; the change since its last
    // count is what was written (negative when deleted). Returns that change.
    qint64 observe(const QString& document, qint64 words);
    // Forgets a document's count: a document that leaves and is opened again
    // starts from what it holds then.
    void forget(const QString& document);
    // An edit at this time.
    void edited(qint64 now_ms);

    qint64 net_words() const { return net_words_; }
    qint64 typing_ms() const { return typing_ms_; }
    // Net words per minute of typing; 0 before a second of typing.
    double words_per_minute() const;

private:
    QHash<QString, qint64> last_words_;
    qint64 net_words_ = 0;
    qint64 typing_ms_ = 0;
    std::optional<qint64> last_edit_ms_;
};

// The words written on one day.
struct DailyWords {
    QDate day;
    qint64 words = 0;
};

// The tally after `change` words written on `today`: a new day starts from
// nothing.
DailyWords add_daily_words(const DailyWords& stored, const QDate& today, qint64 change);

// Whether going from `before` to `after` words reaches a goal (a goal of 0
// is none).
bool goal_reached(qint64 before, qint64 after, qint64 goal);

// "120 / 500"
QString goal_text(qint64 words, qint64 goal);

} // namespace tavrin
