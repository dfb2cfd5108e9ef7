/*
 * Translates between typed values and the entries of one QSettings store, caching nothing between
 * calls. Checking sits on the reading side: the setters for reading speed and daily goal store
 * what they are given, and their getters replace missing or unusable entries. Document goals are
 * read, written and removed through document_goal_key, so all three reach the same entry.
 */
#include "services/statistics_settings.h"

#include "services/autosave.h"

#include <QCryptographicHash>

namespace tavrin {

namespace {

const QString key_reading_wpm = QStringLiteral("stats/reading_wpm");
const QString key_panel_visible = QStringLiteral("stats/panel_visible");
const QString key_daily_goal = QStringLiteral("stats/daily_goal");
const QString key_daily_date = QStringLiteral("stats/daily_date");
const QString key_daily_words = QStringLiteral("stats/daily_words");
const QString key_spell_languages = QStringLiteral("editor/spell_languages");

// A missing or non-numeric entry leaves ok false and gives 0, as a negative number does.
qint64 read_count(const QSettings& store, const QString& key) {
    bool ok = false;
    const qint64 value = store.value(key).toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

int StatisticsSettings::reading_wpm() const {
    bool ok = false;
    const int value = store_.value(key_reading_wpm).toInt(&ok);
    return ok && value > 0 ? value : 200;
}

void StatisticsSettings::set_reading_wpm(int words_per_minute) {
    store_.setValue(key_reading_wpm, words_per_minute);
}

bool StatisticsSettings::panel_visible() const {
    return store_.value(key_panel_visible, false).toBool();
}

void StatisticsSettings::set_panel_visible(bool visible) {
    store_.setValue(key_panel_visible, visible);
}

qint64 StatisticsSettings::daily_goal() const {
    return read_count(store_, key_daily_goal);
}

void StatisticsSettings::set_daily_goal(qint64 words) {
    store_.setValue(key_daily_goal, words);
}

// Unlike read_count, this keeps negative counts: a stored -20 comes back as -20. A missing or
// malformed date gives an invalid QDate.
DailyWords StatisticsSettings::daily_words() const {
    bool ok = false;
    const qint64 words = store_.value(key_daily_words).toLongLong(&ok);
    return {QDate::fromString(store_.value(key_daily_date).toString(), Qt::ISODate),
            ok ? words : 0};
}

void StatisticsSettings::set_daily_words(const DailyWords& words) {
    store_.setValue(key_daily_date, words.day.toString(Qt::ISODate));
    store_.setValue(key_daily_words, words.words);
}

qint64 StatisticsSettings::document_goal(const QString& file_path) const {
    return read_count(store_, document_goal_key(file_path));
}

void StatisticsSettings::set_document_goal(const QString& file_path, qint64 words) {
    if (words > 0) {
        store_.setValue(document_goal_key(file_path), words);
    } else {
        // With the entry gone, document_goal reads 0 again.
        store_.remove(document_goal_key(file_path));
    }
}

QStringList StatisticsSettings::spell_languages() const {
    const QVariant value = store_.value(key_spell_languages);
    // A plain string "es_ES,en_US" splits into two codes; skipping empty parts turns an empty
    // string into an empty list.
    return value.typeId() == QMetaType::QString
               ? value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)
               : value.toStringList();
}

QString document_goal_key(const QString& file_path) {
    // The hex digest holds no slash, so the path's separators cannot open further groups in the
    // store.
    const QByteArray digest = QCryptographicHash::hash(resolved_native_path(file_path).toUtf8(),
                                                       QCryptographicHash::Sha1);
    return QStringLiteral("stats/document_goals/") + QString::fromLatin1(digest.toHex());
}

} // namespace tavrin
