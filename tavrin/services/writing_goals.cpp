/*
 * Turns successive word counts and edit times into a net total and a pace, with a daily tally and
 * a goal check beside them.
 */
#include "services/writing_goals.h"

namespace tavrin {

qint64 WritingSession::observe(const QString& document, qint64 words) {
    const auto last = last_words_.constFind(document);
    // Looked up before the insert below replaces it: counts of 100 then 130 give 0 then 30.
    const qint64 change = last == last_words_.constEnd() ? 0 : words - *last;
    last_words_.insert(document, words);
    net_words_ += change;
    return change;
}

void WritingSession::forget(const QString& document) {
    last_words_.remove(document);
}

void WritingSession::edited(qint64 now_ms) {
    if (last_edit_ms_) {
        // Edits at 0, 3000 and 9000 ms add only 3000, since a gap of 6000 is over the limit.
        const qint64 gap = now_ms - *last_edit_ms_;
        if (gap > 0 && gap <= typing_gap_ms) {
            typing_ms_ += gap;
        }
    }
    last_edit_ms_ = now_ms;
}

double WritingSession::words_per_minute() const {
    if (typing_ms_ < 1000) {
        return 0.0;
    }
    return double(net_words_) * 60000.0 / double(typing_ms_);
}

DailyWords add_daily_words(const DailyWords& stored, const QDate& today, qint64 change) {
    if (stored.day != today) {
        return {today, change};
    }
    return {today, stored.words + change};
}

bool goal_reached(qint64 before, qint64 after, qint64 goal) {
    // True only on the crossing: 490 to 510 reaches 500, 510 to 520 does not.
    return goal > 0 && before < goal && after >= goal;
}

QString goal_text(qint64 words, qint64 goal) {
    return QStringLiteral("%1 / %2").arg(words).arg(goal);
}

} // namespace tavrin
