/*
 * Reads and writes the editor's settings through a fresh default QSettings per call, correcting
 * unusable values on reading, so callers need no checks of their own.
 */
#include "services/editor_options.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace tavrin {

namespace {

const QString paste_key = QStringLiteral("editor/paste_images");
const QString folder_key = QStringLiteral("editor/image_folder");
const QString zoom_key = QStringLiteral("editor/zoom");

} // namespace

// A store edited by hand may hold anything: a value that does not convert
// reads as the key's default, as in services/settings.
bool load_paste_pictures() {
    const QVariant value = QSettings().value(paste_key, true);
    return value.canConvert<bool>() ? value.toBool() : true;
}

void save_paste_pictures(bool enabled) {
    QSettings().setValue(paste_key, enabled);
}

QString load_picture_folder() {
    const QString fallback = QStringLiteral("imagenes");
    // Cleaned before the tests so that hidden climbs show: "a/../../b" becomes "../b" and is
    // refused, while "./img/" becomes "img" and "..img" passes as an ordinary name.
    const QString stored = QDir::cleanPath(QSettings().value(folder_key).toString().trimmed());
    if (stored.isEmpty() || stored == QLatin1String(".") || QDir::isAbsolutePath(stored) ||
        stored == QLatin1String("..") || stored.startsWith(QLatin1String("../"))) {
        return fallback;
    }
    return stored;
}

int load_editor_zoom() {
    bool ok = false;
    // A stored 99 reads as 40, and text that is no number reads as 0.
    const int steps = QSettings().value(zoom_key, 0).toInt(&ok);
    return ok ? std::clamp(steps, min_editor_zoom, max_editor_zoom) : 0;
}

void save_editor_zoom(int steps) {
    QSettings().setValue(zoom_key, std::clamp(steps, min_editor_zoom, max_editor_zoom));
}

} // namespace tavrin
