#pragma once

#include "services/preview_hold.h"

#include <QObject>

#include <functional>
#include <optional>

class QScrollBar;
class QTextEdit;
class QTimer;

namespace tavrin {

// Scroll sync: while it is on, the preview follows the editor's scroll
// position, by the source line at the editor's top (by lines) or as a part
// of how far each can scroll (by ratio). A continuous scroll of the editor
// moves the preview once, after a pause of 35 ms; a new page follows the
// editor again once it is in place. By lines, the editor also follows the
// user's scroll of the preview, and that move of the editor is not sent back.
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
    // By lines, top_line gives the source line at the editor's top; by
    // ratio (the default) none is needed.
    void set_by_lines(bool by_lines, std::function<double()> top_line);
    // The user's toggle: on, the preview follows the editor from the next
    // pause; off, it stops at once, late height changes of its page included.
    void turn(bool on);
    // The editor scrolled: its place is kept, and the preview follows after
    // the pause when it can be seen.
    void editor_scrolled();
    // The pause is over: the preview goes to the kept place.
    void sync();
    // A new page is in the preview: it follows the editor's place again.
    void follow_after_render();
    // The user scrolled the preview to the source line line: by lines, with
    // sync on, the editor goes there.
    void preview_scrolled(double line);
    // The editor's last ratio while sync is on; none while it is off. The
    // ratio is kept while sync is off, but not updated.
    std::optional<double> followed_ratio() const;
    // The same with the editor's top line when following by lines.
    std::optional<EditorPlace> followed_place() const;

Q_SIGNALS:
    // The preview goes to the editor's place and stands there until the
    // user scrolls it.
    void move_preview(const tavrin::EditorPlace& editor);
    // The preview stops standing at the editor's place.
    void release_preview();
    // The editor goes to have the source line line at its top.
    void move_editor(double line);

private:
    const QScrollBar* editor_bar_;
    std::function<bool()> preview_visible_;
    std::function<double()> top_line_;
    bool enabled_;
    bool by_lines_ = false;
    bool moving_editor_ = false; // the editor follows the preview now
    EditorPlace place_;
    QTimer* pause_;
};

// The source line at the top of the editor's viewport, 1-based, with the
// part of that line (a wrapped line's rows included) scrolled past as the
// fraction.
double top_source_line(const QTextEdit* editor);
// Scrolls the editor so that the source line line (as top_source_line
// gives it) stands at its top, as far as it can scroll.
void scroll_to_source_line(QTextEdit* editor, double line);

} // namespace tavrin
