/*
 * Gathers the facts about the web engine and the offline library cache into one text while the
 * dialog is constructed, then only shows it. The folder button looks the cache folder up again
 * when clicked, while the copy button works on the text already on show.
 */
#include "ui/diagnostics_dialog.h"

#include "services/diagnostics.h"
#include "services/file_paths.h"
#include "services/settings.h"
#include "services/vendor_assets.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace tavrin {

// Runs the probe synchronously before the dialog can appear, so a slow probe delays it. The probe
// must hold a callable: calling an empty std::function throws.
DiagnosticsDialog::DiagnosticsDialog(QWidget* parent, const Probe& probe)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Diagnóstico"));
    resize(760, 520);

    // The widgets start without a parent; the layout installed on the dialog hands them over to
    // it, and it deletes them.
    report_ = new QTextEdit;
    report_->setReadOnly(true);
    report_->setAcceptRichText(false);
    report_->setPlainText(build_report(probe));

    btn_open_vendor_ = new QPushButton(QStringLiteral("Abrir carpeta de caché"));
    btn_copy_ = new QPushButton(QStringLiteral("Copiar"));
    btn_close_ = new QPushButton(QStringLiteral("Cerrar"));
    // Return closes the report rather than starting the file manager.
    btn_close_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_open_vendor_);
    buttons->addStretch();
    buttons->addWidget(btn_copy_);
    buttons->addWidget(btn_close_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("El entorno del programa y la copia local de las bibliotecas")));
    layout->addWidget(report_, 1);
    layout->addLayout(buttons);

    connect(btn_open_vendor_, &QPushButton::clicked, this, &DiagnosticsDialog::open_vendor);
    connect(btn_copy_, &QPushButton::clicked, this, &DiagnosticsDialog::copy);
    connect(btn_close_, &QPushButton::clicked, this, &QDialog::accept);
}

QString DiagnosticsDialog::build_report(const Probe& probe) const {
    const WebEngineAvailability webengine = probe();
    const QString app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString vendor;
    try {
        // If this throws, vendor is still empty and the handler supplies the path.
        vendor = vendor_dir();
    } catch (const std::exception&) {
        // The folder could not be made (an unwritable data folder, say): the
        // report still shows where it belongs, and its files as errors.
        vendor = QDir(app_data).filePath(QStringLiteral("vendor"));
    }
    return diagnostics_report({webengine.available, webengine.reason, app_data, vendor,
                               inspect_cache_files(vendor), prefetch_command(prefetch_tool_path()),
                               inspect_katex_fonts(vendor),
                               library_source_lines(vendor, installed_libraries_folder(),
                                                    SettingsService().load_use_cdn())});
}

// Catches here because an exception must not leave a slot and travel through Qt's event loop.
void DiagnosticsDialog::open_vendor() {
    try {
        open_url(QUrl::fromLocalFile(canonical_path(vendor_dir())));
    } catch (const std::exception&) {
        // Opening the folder is best effort, like any desktop hand-over.
    }
}

// QTextEdit copies just its selection, so everything is selected first; the user's own selection
// is lost.
void DiagnosticsDialog::copy() {
    report_->selectAll();
    report_->copy();
}

} // namespace tavrin
