/*
 * Builds the plain-text report on the web engine, the offline cache of libraries and the prefetch
 * tool that fills it. The inspect functions read the disk into plain state values, and the line
 * functions turn each value into one Spanish line marked OK, FALTA or ERROR. diagnostics_report
 * reads no disk itself: it only formats the facts its caller collected first, so the text is as
 * old as those facts. The source lines and the prefetch command are likewise made beforehand and
 * handed over as finished text. Nothing is kept between calls.
 */
#include "services/diagnostics.h"

#include "services/resources.h"
#include "services/vendor_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace tavrin {

namespace {

// Sorts one cache file into a kind by a chain of tests in which the first match returns. Only a
// present file carries its real size.
CacheFileState check_file(const QString& vendor_folder, const QString& relative,
                          bool folder_present) {
    const QString path = QDir(vendor_folder).filePath(relative);
    using Kind = CacheFileState::Kind;
    // Without the folder every file would look missing; error tells the user that the folder
    // itself is the trouble.
    if (!folder_present) {
        return {Kind::error, relative, path, 0};
    }
    // An exception while checking one file becomes that file's error state, so the remaining files
    // are still inspected.
    try {
        const QFileInfo info(path);
        // Asked before isFile, which is false for an absent path too: the other order would report
        // a missing file as an error.
        if (!info.exists()) {
            return {Kind::missing, relative, path, 0};
        }
        // A folder or other non-file there is neither used by the pages nor
        // replaced by the prefetch, so the user has to see it.
        if (!info.isFile()) {
            return {Kind::error, relative, path, 0};
        }
        if (info.size() == 0) {
            return {Kind::empty, relative, path, 0};
        }
        // QFileInfo caches what it has read, so this is the same size that was just compared with
        // zero.
        return {Kind::present, relative, path, info.size()};
    } catch (...) {
        return {Kind::error, relative, path, 0};
    }
}

} // namespace

std::vector<CacheFileState> inspect_cache_files(const QString& vendor_folder) {
    // Checked once for the whole list, so all the files get the same answer about the folder.
    const bool folder_present = QFileInfo(vendor_folder).isDir();
    std::vector<CacheFileState> states;
    for (const VendorAsset& asset : vendor_assets()) {
        states.push_back(
            check_file(vendor_folder, QString::fromLatin1(asset.cache_file), folder_present));
    }
    return states;
}

QString cache_file_line(const CacheFileState& state) {
    const QString relative = QDir::toNativeSeparators(state.relative);
    switch (state.kind) {
    case CacheFileState::Kind::present:
        return QStringLiteral("- OK  %1 (%2 bytes)").arg(relative).arg(state.size);
    case CacheFileState::Kind::empty:
        return QStringLiteral("- FALTA  %1 (0 bytes)").arg(relative);
    case CacheFileState::Kind::missing:
        return QStringLiteral("- FALTA  %1").arg(relative);
    // The error line is built after the switch, so that the function returns on every path.
    case CacheFileState::Kind::error:
        break;
    }
    // Gives the absolute path where the other kinds give the relative one, so the user can find
    // what stands there.
    return QStringLiteral("- ERROR  %1").arg(QDir::toNativeSeparators(state.path));
}

// Takes the font names from the style sheet and looks for each one in the fonts folder, so files
// there that it does not name are not counted.
CacheFontsState inspect_katex_fonts(const QString& vendor_folder) {
    const QString relative = QString::fromLatin1(katex_fonts_folder);
    // QFileInfo gives size 0 for a file that does not exist, so the one size test below covers
    // both a missing and an empty style sheet, and open is then not tried.
    QFile style_sheet(QDir(vendor_folder).filePath(QStringLiteral("katex/katex.min.css")));
    // The pages use an empty style sheet from the CDN, whose fonts come from
    // there too.
    if (QFileInfo(style_sheet).size() == 0 || !style_sheet.open(QIODevice::ReadOnly)) {
        return {relative, false, 0, 0, 0};
    }
    const QStringList names = katex_font_files(style_sheet.readAll());
    const QDir fonts(QDir(vendor_folder).filePath(relative));
    int present = 0;
    qint64 size = 0;
    for (const QString& name : names) {
        const QFileInfo info(fonts.filePath(name));
        // An empty font file counts as absent, as an empty library file does.
        if (info.isFile() && info.size() > 0) {
            ++present;
            size += info.size();
        }
    }
    return {relative, true, int(names.size()), present, size};
}

QString katex_fonts_line(const CacheFontsState& state) {
    const QString relative = QDir::toNativeSeparators(state.relative);
    if (!state.named) {
        return QStringLiteral("- FALTA  %1").arg(relative);
    }
    // With 57 of 60 fonts present the line ends in "(57 de 60 fuentes)"; with all 60 it falls
    // through to the OK line, which gives the bytes instead.
    if (state.present < state.total) {
        return QStringLiteral("- FALTA  %1 (%2 de %3 fuentes)")
            .arg(relative)
            .arg(state.present)
            .arg(state.total);
    }
    return QStringLiteral("- OK  %1 (%2 fuentes, %3 bytes)")
        .arg(relative)
        .arg(state.total)
        .arg(state.size);
}

QString diagnostics_report(const DiagnosticsFacts& facts) {
    QStringList lines;
    lines.append(QStringLiteral("Motor web (QtWebEngine) disponible: %1")
                     .arg(facts.webengine_available ? QStringLiteral("sí") : QStringLiteral("no")));
    // The reason is left out when the engine is available, even if the caller filled it in.
    if (!facts.webengine_available && !facts.webengine_reason.isEmpty()) {
        lines.append(QStringLiteral("Motivo: %1").arg(facts.webengine_reason));
    }
    lines.append(QStringLiteral("Carpeta de datos del programa: %1")
                     .arg(QDir::toNativeSeparators(facts.app_data_location)));
    lines.append(QStringLiteral("Copia local de las bibliotecas: %1")
                     .arg(QDir::toNativeSeparators(facts.vendor_folder)));
    // The leading break, added to the one from the final join, leaves a blank line before the
    // section.
    lines.append(QStringLiteral("\nEstado de la copia local:"));
    for (const CacheFileState& state : facts.cache_files) {
        lines.append(cache_file_line(state));
    }
    if (facts.katex_fonts.has_value()) {
        lines.append(katex_fonts_line(*facts.katex_fonts));
    }
    if (!facts.library_sources.isEmpty()) {
        lines.append(QStringLiteral("\nDe dónde toman las páginas cada biblioteca:"));
        // Appending a list adds its elements one by one, so each library keeps its own line in the
        // join.
        lines.append(facts.library_sources);
    }
    lines.append(QStringLiteral("\nSin conexión a internet:"));
    lines.append(QStringLiteral(
        "- Las fórmulas (KaTeX), los diagramas (Mermaid) y el color del código (highlight.js) "
        "de la vista previa y de las exportaciones se cargan de la copia local cuando está; si "
        "no, de la copia instalada con el programa, y si tampoco está, de internet, cuando las "
        "preferencias lo permiten. Sin ninguna, se ven como texto."));
    lines.append(QStringLiteral(
        "- tavrin-prefetch es un programa aparte que descarga las bibliotecas que faltan a la "
        "copia local, para trabajar después sin conexión. Se ejecuta una vez en un terminal, con "
        "conexión, y escribe cada archivo que guarda:"));
    lines.append(QStringLiteral("    %1").arg(facts.prefetch_command));
    lines.append(QStringLiteral(
        "- La dirección (URL_BASE) es opcional: sin ella descarga del servidor público de npm; "
        "con ella, de un servidor espejo (de la empresa, por ejemplo) que ofrezca las mismas "
        "rutas /npm/…"));
    return lines.join(QLatin1Char('\n'));
}

QStringList library_source_lines(const QString& cache_folder, const QString& installed_folder,
                                 bool use_cdn) {
    QStringList lines;
    for (const VendorAsset& asset : vendor_assets()) {
        // Both values go into one arg call, which replaces the markers in a single pass: a "%"
        // inside the first value is not taken for a marker.
        lines.append(QStringLiteral("- %1: %2").arg(
            QDir::toNativeSeparators(QString::fromLatin1(asset.cache_file)),
            asset_source_name(asset_source(asset, cache_folder, installed_folder, use_cdn))));
    }
    return lines;
}

QString prefetch_tool_path(const QString& executable_dir) {
    // An empty installed_root means that the program is not running from an installation.
    if (!installed_root(executable_dir).isEmpty()) {
#ifdef Q_OS_WIN
        const QString name = QStringLiteral("tavrin-prefetch.exe");
#else
        const QString name = QStringLiteral("tavrin-prefetch");
#endif
        return QDir::cleanPath(QDir(executable_dir).filePath(name));
    }
    // The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(TAVRIN_PREFETCH_BUILD_TOOL);
}

QString prefetch_tool_path() {
    // applicationDirPath needs an application object; without one an empty folder is passed on
    // instead.
    return prefetch_tool_path(QCoreApplication::instance() != nullptr
                                  ? QCoreApplication::applicationDirPath()
                                  : QString());
}

QString prefetch_command(const QString& tool_path) {
    QString command = QDir::toNativeSeparators(tool_path);
    // Quoted only when needed, so that the common case reads plainly and the
    // line can still be pasted into a shell as it is.
    if (command.contains(QLatin1Char(' '))) {
        command = QLatin1Char('"') + command + QLatin1Char('"');
    }
    // The placeholder stays outside the quotes, as an argument of its own: "C:\Mis
    // programas\tavrin-prefetch.exe" [URL_BASE].
    return command + QStringLiteral(" [URL_BASE]");
}

} // namespace tavrin
