#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

#include <functional>

class QTabWidget;
class QTextEdit;
class QWidget;

namespace tavrin {

// One document as full screen without distractions shows it: the editor
// alone, its text in a centred column of a readable width, the read-outs
// faded below; the toolbar, the outline and the preview hidden. Leaving puts
// every one of them back as it was.
class DistractionFreeView : public QObject {
    Q_OBJECT

public:
    // The document's parts; split_on and turn_split read and set its split
    // view.
    struct Parts {
        QWidget* toolbar = nullptr;
        QWidget* outline = nullptr;
        QTabWidget* tabs = nullptr;
        QTextEdit* editor = nullptr;
        QWidget* readouts = nullptr;
        std::function<bool()> split_on;
        std::function<void(bool)> turn_split;
    };

    explicit DistractionFreeView(Parts parts, QObject* parent = nullptr);

    bool active() const { return active_; }
    // column_width in characters of the editor's font.
    void enter(int column_width);
    void leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_column();

    Parts parts_;
    bool active_ = false;
    int column_width_ = 80;

    // What leave() puts back.
    struct Before {
        bool toolbar_shown = true;
        bool outline_shown = true;
        bool split_on = false;
        int tab = 0;
        bool tab_bar_shown = true;
        QMargins editor_margins;
        bool editor_fills = false;
        int editor_background_role = 0;
    } before_;
};

} // namespace tavrin
