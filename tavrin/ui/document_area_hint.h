#pragma once

#include <QLabel>

class QMdiArea;

namespace tavrin {

// A short line in the middle of the empty document area that tells a new
// user where to start. It hides while any document is open and comes back
// when the last one closes.
class DocumentAreaHint : public QLabel {
    Q_OBJECT

public:
    explicit DocumentAreaHint(QMdiArea* area);

    void set_hint(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_shown();
    void place();

    QMdiArea* const area_;
};

} // namespace tavrin
