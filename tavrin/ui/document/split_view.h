#pragma once

#include <QObject>

#include <optional>

class QSplitter;
class QStackedWidget;
class QTabWidget;
class QWidget;

namespace tavrin {

// The document's two views, either as two tabs or side by side in a
// splitter: the same editor and preview widgets move between the two, so the
// text, the cursor and the undo history survive the switch. A share of the
// width given to the side-by-side view holds as the view is resized, until
// the user moves its handle.
class SplitView : public QObject {
    Q_OBJECT

public:
    // Puts editor and preview into tabs as the tabs' two pages, and the tabs
    // into a stack that shows them or the splitter.
    SplitView(QTabWidget* tabs, QWidget* editor, QWidget* preview, QObject* parent = nullptr);

    // Shows the tabs or the splitter, whichever is on.
    QStackedWidget* stack() const { return stack_; }
    bool is_on() const { return on_; }
    // Moves the two widgets into the splitter, each with half the width, or
    // back into the tabs with the editor's tab current.
    void turn(bool on);
    // The editor's share of the side-by-side view's width, from 0 to 1; 0.5
    // while the view is off.
    double editor_share() const;
    // Gives the editor that share, when the view is on, and keeps it as the
    // view's width changes until the user moves the handle.
    void set_editor_share(double share);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void turn_on();
    void turn_off();

    QTabWidget* tabs_;
    QWidget* editor_;
    QWidget* preview_;
    QSplitter* splitter_;
    QStackedWidget* stack_;
    bool on_ = false;
    // The editor's share that the splitter keeps as it is laid out and
    // resized; none once the user has moved its handle.
    std::optional<double> kept_share_;
};

} // namespace tavrin
