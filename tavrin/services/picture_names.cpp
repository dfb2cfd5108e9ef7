/*
 * Picks a free name for a picture or file going into a document's folder and builds the Markdown
 * that points at it. The functions share no state and create no file: the caller supplies the
 * folder's names, so a returned name is free only as far as that list is current. The two Markdown
 * builders insert their target as it stands, so it has to go through link_target first.
 */
#include "services/picture_names.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

// Names compare as the file system does on this platform: case matters.
bool is_free(const QString& name, const QStringList& existing) {
    return !existing.contains(name);
}

} // namespace

QString pasted_picture_name(const QDate& day, const QStringList& existing) {
    const QString stem = QStringLiteral("imagen-") + day.toString(QStringLiteral("yyyy-MM-dd"));
    // Counting restarts at 1 on each call, so gaps are filled: with -1 and -3 taken, the result
    // ends in -2.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1-%2.png").arg(stem).arg(n);
        if (is_free(name, existing)) {
            return name;
        }
    }
}

QString copied_file_name(const QString& name, const QStringList& existing) {
    if (is_free(name, existing)) {
        return name;
    }
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading one 0; both leave the extension empty, so a taken ".env"
    // becomes ".env-2". Only the last dot splits: "a.tar.gz" becomes "a.tar-2.gz".
    const bool has_extension = dot > 0;
    const QString stem = has_extension ? name.left(dot) : name;
    const QString extension = has_extension ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(extension);
        if (is_free(candidate, existing)) {
            return candidate;
        }
    }
}

bool has_picture_extension(const QString& name) {
    static const QStringList extensions = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                           QStringLiteral("jpeg"), QStringLiteral("gif"),
                                           QStringLiteral("webp"), QStringLiteral("bmp"),
                                           QStringLiteral("svg")};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

QString link_target(const QString& document_folder, const QString& file) {
    const QString relative = QDir(document_folder).relativeFilePath(file);
    QString target;
    target.reserve(relative.size());
    for (const QChar c : relative) {
        const char16_t u = c.unicode();
        // "%" is encoded too, so a file really named "a%20b" becomes "a%2520b" and decodes back to
        // its own name.
        const bool breaks = u <= 0x20 || u == 0x7f || u == u'%' || u == u'(' || u == u')' ||
                            u == u'<' || u == u'>' || u == u'#' || u == u'?' || u == u'\\';
        if (breaks) {
            // Every character encoded here is below 0x80, so two digits suffice; the padding turns
            // a tab into "%09", not "%9".
            target += QLatin1Char('%') +
                      QString::number(int(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            target += c;
        }
    }
    return target;
}

QString picture_markdown(const QString& target) {
    return QStringLiteral("![](%1)").arg(target);
}

QString file_link_markdown(const QString& label, const QString& target) {
    QString escaped;
    for (const QChar c : label) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return QStringLiteral("[%1](%2)").arg(escaped, target);
}

} // namespace tavrin
