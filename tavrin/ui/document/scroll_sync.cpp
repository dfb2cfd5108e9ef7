#include "ui/document/scroll_sync.h"

#include "services/preview_hold.h"

#include <QScrollBar>
#include <QTimer>

#include <utility>

namespace tavrin {

ScrollSync::ScrollSync(const QScrollBar* editor_bar, bool enabled,
                       std::function<bool()> preview_visible, QObject* parent)
    : QObject(parent)
    , editor_bar_(editor_bar)
    , preview_visible_(std::move(preview_visible))
    , enabled_(enabled)
    , pause_(new QTimer(this)) {
    pause_->setObjectName(QStringLiteral("scroll_sync_timer"));
    pause_->setSingleShot(true);
    pause_->setInterval(35);
    connect(pause_, &QTimer::timeout, this, &ScrollSync::sync);
}

void ScrollSync::turn(bool on) {
    enabled_ = on;
    if (on) {
        editor_scrolled();
    } else {
        Q_EMIT release_preview();
    }
}

void ScrollSync::editor_scrolled() {
    if (!enabled_) {
        return;
    }
    ratio_ = scroll_ratio(editor_bar_->value(), editor_bar_->maximum());
    if (preview_visible_()) {
        pause_->start();
    }
}

void ScrollSync::sync() {
    if (!enabled_ || !preview_visible_()) {
        return;
    }
    Q_EMIT move_preview(ratio_);
}

void ScrollSync::follow_after_render() {
    if (enabled_) {
        editor_scrolled();
        pause_->start();
    }
}

std::optional<double> ScrollSync::followed_ratio() const {
    return enabled_ ? std::optional<double>(ratio_) : std::nullopt;
}

} // namespace tavrin
