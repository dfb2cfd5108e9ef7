#pragma once

#include "ui/webengine_helpers.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTextEdit;

namespace tavrin {

// Shows whether the web engine can be used and which files of the offline
// cache are there, as plain text built once when the dialog is made.
class DiagnosticsDialog : public QDialog {
    Q_OBJECT

public:
    using Probe = std::function<WebEngineAvailability()>;

    // probe answers whether the web engine is available; by default it
    // probes afresh.
    explicit DiagnosticsDialog(
        QWidget* parent = nullptr, const Probe& probe = [] { return detect_webengine(); });

    QTextEdit* report() const { return report_; }
    QPushButton* btn_open_vendor() const { return btn_open_vendor_; }
    QPushButton* btn_copy() const { return btn_copy_; }
    QPushButton* btn_close() const { return btn_close_; }

private:
    QString build_report(const Probe& probe) const;
    void open_vendor();
    void copy();

    QTextEdit* report_ = nullptr;
    QPushButton* btn_open_vendor_ = nullptr;
    QPushButton* btn_copy_ = nullptr;
    QPushButton* btn_close_ = nullptr;
};

} // namespace tavrin
