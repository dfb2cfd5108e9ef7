#pragma once

// The texts that the crash trials' writer writes, one per generation, and
// the means to tell an intact one from a torn one. Shared by the writer and
// the test that kills it.

#include <QString>

#include <optional>

namespace tavrin::testing {

// Generation k of a document: a first line that names k, then lines of
// accented letters and signs outside ASCII, of a length that changes with
// k, so that a file cut short or mixed from two generations never equals
// any generation.
inline QString generation_text(int k) {
    QString text = QStringLiteral("generación %1\n").arg(k);
    const int lines = 40 + (k * 37) % 200;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("%1 línea %2: ñandú € 𝄞 ").arg(k).arg(i).repeated(1 + (k + i) % 7);
        text += QLatin1Char('\n');
    }
    return text;
}

// The generation that the text is, if it is one exactly.
inline std::optional<int> generation_of(const QString& text) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QString prefix = QStringLiteral("generación ");
    if (end < 0 || !text.startsWith(prefix)) {
        return std::nullopt;
    }
    bool ok = false;
    const int k = text.mid(prefix.size(), end - prefix.size()).toInt(&ok);
    if (!ok || k < 0 || generation_text(k) != text) {
        return std::nullopt;
    }
    return k;
}

// The text of a workspace file that replace in files turns back and forth:
// the same lines with either word.
inline QString replace_text(const QString& word, int file) {
    QString text;
    for (int i = 0; i < 60 + 50 * file; ++i) {
        text += QStringLiteral("Línea %1 con %2, y %2 otra vez; ñ €.\n").arg(i).arg(word);
    }
    return text;
}

} // namespace tavrin::testing
