#pragma once

#include <QObject>

class QTextEdit;
class QWidget;

namespace tavrin {

// The size of one editor's text: the application font's size plus the zoom
// kept in the settings, on every open document at once. The preview keeps
// its own size. Ctrl and the wheel over the editor change the zoom; the
// window's commands call change() and reset().
class EditorZoom : public QObject {
public:
    EditorZoom(QTextEdit& editor, QObject* parent);
    ~EditorZoom() override;

    // Adds steps (points) to the stored zoom, within its bounds, and every
    // open editor takes it.
    static void change(int steps);
    // Back to the application font's size.
    static void reset();
    // The size is the application font's plus the zoom: after a new
    // application font every editor takes its new size. (The editor's own
    // font sets the size alone and takes the new family by itself.)
    static void follow_application_font();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void apply_everywhere();
    void apply();

    QTextEdit& editor_;
    // Where the wheel turns; asked of no editor while the editor goes.
    QWidget* viewport_;
    // What the wheel turned short of a whole step, kept for the next turn of
    // a fine-grained wheel or touchpad.
    int wheel_rest_ = 0;
};

} // namespace tavrin
