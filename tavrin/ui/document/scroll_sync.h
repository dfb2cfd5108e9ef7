#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QScrollBar;
class QTimer;

namespace tavrin {

// Scroll sync: while it is on, the preview follows the editor's scroll
// position as a part of how far each can scroll. A continuous scroll of the
// editor moves the preview once, after a pause of 35 ms; a new page follows
// the editor again once it is in place.
class ScrollSync : public QObject {
    Q_OBJECT

public:
    // editor_bar is the editor's vertical scroll bar; preview_visible says
    // whether the preview can be seen now.
    ScrollSync(const QScrollBar* editor_bar, bool enabled, std::function<bool()> preview_visible,
               QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    // The state alone, as the settings give it: the preview moves at the
    // next scroll of the editor.
    void set_enabled(bool enabled) { enabled_ = enabled; }
    // The user's toggle: on, the preview follows the editor from the next
    // pause; off, it stops at once, late height changes of its page included.
    void turn(bool on);
    // The editor scrolled: its ratio is kept, and the preview follows after
    // the pause when it can be seen.
    void editor_scrolled();
    // The pause is over: the preview goes to the kept ratio.
    void sync();
    // A new page is in the preview: it follows the editor's place again.
    void follow_after_render();
    // The editor's last ratio while sync is on; none while it is off. The
    // ratio is kept while sync is off, but not updated.
    std::optional<double> followed_ratio() const;

Q_SIGNALS:
    // The preview goes to the editor's ratio and stands there until the
    // user scrolls it.
    void move_preview(double ratio);
    // The preview stops standing at the editor's ratio.
    void release_preview();

private:
    const QScrollBar* editor_bar_;
    std::function<bool()> preview_visible_;
    bool enabled_;
    double ratio_ = 0.0;
    QTimer* pause_;
};

} // namespace tavrin
