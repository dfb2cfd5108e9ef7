#include "ui/document/editor_zoom.h"

#include "services/editor_options.h"

#include <QApplication>
#include <QEvent>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace tavrin {

namespace {

// The editors of the program, all on the window's thread.
std::vector<EditorZoom*>& zooms() {
    static std::vector<EditorZoom*> all;
    return all;
}

// One notch of a usual wheel.
constexpr int wheel_step = 120;
constexpr double smallest_points = 4;

// A font that sets only the size: family, weight and the rest still come
// from the parent and the application, and follow them when they change.
QFont zoomed_font(const QFont& base, int steps) {
    QFont font;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(std::max(smallest_points, base.pointSizeF() + steps));
    } else {
        font.setPixelSize(std::max(int(smallest_points), base.pixelSize() + steps));
    }
    return font;
}

} // namespace

EditorZoom::EditorZoom(QTextEdit& editor, QObject* parent)
    : QObject(parent)
    , editor_(editor)
    , viewport_(editor.viewport()) {
    zooms().push_back(this);
    viewport_->installEventFilter(this);
    apply();
}

EditorZoom::~EditorZoom() {
    std::erase(zooms(), this);
}

void EditorZoom::change(int steps) {
    save_editor_zoom(load_editor_zoom() + steps);
    apply_everywhere();
}

void EditorZoom::reset() {
    save_editor_zoom(0);
    apply_everywhere();
}

void EditorZoom::follow_application_font() {
    apply_everywhere();
}

void EditorZoom::apply_everywhere() {
    for (EditorZoom* zoom : zooms()) {
        zoom->apply();
    }
}

void EditorZoom::apply() {
    const int steps = load_editor_zoom();
    // An empty font takes the editor back to the inherited one.
    editor_.setFont(steps == 0 ? QFont() : zoomed_font(QApplication::font(&editor_), steps));
}

bool EditorZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || watched != viewport_) {
        return false;
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) {
        return false;
    }
    wheel_rest_ += wheel->angleDelta().y();
    const int steps = wheel_rest_ / wheel_step;
    wheel_rest_ -= steps * wheel_step;
    if (steps != 0) {
        change(steps);
    }
    return true;
}

} // namespace tavrin
