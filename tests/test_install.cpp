// The program as a desktop installation: the tree that `cmake --install` lays
// out in a temporary prefix, the program started from there away from the
// build tree, and the Debian package built from the same install rules.
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using tavrin::testing::read_bytes;

namespace {

// Installs the build into a temporary prefix once, lists the files of the Debian package, and
// holds both against the same expected layout before looking into icons, desktop files, licence
// text and package relations. External programs run through one blocking helper that hands back
// exit code and output for the tests to compare. The prefix and the package list are filled in
// initTestCase and only read after that; the start-up test deletes files, so it works on a copy.
// The build and exactly one package must exist before the tests run.
const QString app_id = QStringLiteral("io.github.tavrin.Tavrin");
const QString libdir = QStringLiteral(TAVRIN_INSTALL_LIBDIR);

// An exit code of -1 means the program did not start, crashed or ran out of time, so a check for 0
// also covers those cases and err says which program it was.
struct Finished {
    int exit_code = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, for at most 120000 ms. If that time runs out, the QProcess
// destructor kills the child on return, so no process outlives the call.
Finished run(const QString& program, const QStringList& arguments,
             const QString& working_folder = QString(),
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // With no folder given, the child starts in the test's own current folder.
    if (!working_folder.isEmpty()) {
        process.setWorkingDirectory(working_folder);
    }
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        result.err = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.exit_code = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Every file below root, as paths relative to it, with its size and time of
// last change: equal before and after a run when nothing wrote there.
QStringList snapshot(const QString& root) {
    // Folders are listed too, so a file created and deleted again still shows through its folder's
    // changed time. Sorting is needed because QDirIterator promises no order, and the lists are
    // compared item by item.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(QDir(root).relativeFilePath(info.filePath()) + QLatin1Char(' ') +
                       QString::number(info.size()) + QLatin1Char(' ') +
                       QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// Lists files only, without folders, sorted so that the result can be compared directly with
// package_files_.
QStringList files_below(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// Stops at the first failure and may then leave a partial copy. Only files are walked, so empty
// folders are not recreated. QFile::copy does not overwrite, so the target should start out empty.
bool copy_tree(const QString& from, const QString& to) {
    for (const QString& file : files_below(from)) {
        const QString target = QDir(to).filePath(file);
        // QFile::copy makes no folders, so the parents have to exist first.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) ||
            !QFile::copy(QDir(from).filePath(file), target)) {
            return false;
        }
    }
    return true;
}

// The "name=value" lines the program prints when TAVRIN_STARTUP_REPORT is set.
QMap<QString, QString> report_of(const QString& out) {
    QMap<QString, QString> values;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives "a"
        // and "b=c". Lines without one, or starting with one, are skipped, which lets other output
        // pass through.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            values.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return values;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it. The tests read from it and must not
    // change it, since later ones rely on the full installation.
    QTemporaryDir prefix_;
    QString package_;
    QStringList package_files_; // relative to the package's /usr

private Q_SLOTS:
    // Qt Test calls this once before the other tests and skips them all if a check here fails, so
    // they can rely on the prefix and the package list being filled.
    void initTestCase() {
        QVERIFY(prefix_.isValid());
        const Finished install = run(QStringLiteral(TAVRIN_CMAKE_COMMAND),
                                     {QStringLiteral("--install"), QStringLiteral(TAVRIN_BUILD_DIR),
                                      QStringLiteral("--prefix"), prefix_.path()});
        QVERIFY2(install.exit_code == 0, qPrintable(install.err));

        const QStringList packages = QDir(QStringLiteral(TAVRIN_PACKAGE_DIR))
                                         .entryList({QStringLiteral("tavrin_*.deb")}, QDir::Files);
        // A leftover package of another version would make it unclear which one is tested, so
        // anything but a single match stops the run.
        QCOMPARE(packages.size(), 1);
        package_ = QDir(QStringLiteral(TAVRIN_PACKAGE_DIR)).filePath(packages.first());
        const Finished contents =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package_});
        QVERIFY2(contents.exit_code == 0, qPrintable(contents.err));
        for (const QString& line : contents.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // "-rw-r--r-- root/root  1674 2026-12-15 07:59 ./usr/share/..."
            const QString path = line.section(QLatin1Char(' '), -1);
            // Folders are left out because files_below lists none, and the two lists have to
            // match.
            if (!line.startsWith(QLatin1Char('d'))) {
                QVERIFY2(path.startsWith(QLatin1String("./usr/")), qPrintable(line));
                // Drops the 6 characters of "./usr/": "./usr/bin/tavrin" becomes "bin/tavrin", the
                // same form as a path relative to the prefix.
                package_files_.append(path.mid(6));
            }
        }
        package_files_.sort();
    }

    void layout_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << QStringLiteral("bin/tavrin") << true;
        QTest::newRow("prefetch tool") << QStringLiteral("bin/tavrin-prefetch") << true;
        // The module is loaded by the program and not run by itself, so it is expected without the
        // executable bit.
        QTest::newRow("web engine module")
            << libdir + QStringLiteral("/tavrin/libtavrin_webengine.so") << false;
        QTest::newRow("own icon") << QStringLiteral("share/tavrin/assets/tavrin.png") << false;
        QTest::newRow("desktop entry")
            << QStringLiteral("share/applications/%1.desktop").arg(app_id) << false;
        QTest::newRow("metadata") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(app_id)
                                  << false;
        // Both %1 marks take the size, so 48 gives share/icons/hicolor/48x48/apps/ and then the
        // application id as the file name.
        for (const int size : {48, 128, 256}) {
            const QString icon =
                QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(app_id);
            QTest::newRow(qPrintable(QStringLiteral("theme icon %1").arg(size))) << icon << false;
        }
        QTest::newRow("licence") << QStringLiteral("share/doc/tavrin/copyright") << false;
        // The page libraries, when the build could fetch them from npm.
        if (QFileInfo::exists(QStringLiteral(TAVRIN_BUILD_DIR "/tavrin/vendor/.complete"))) {
            for (const char* library : {"katex/katex.min.js", "katex/katex.min.css",
                                        "katex/auto-render.min.js", "highlight/highlight.min.js",
                                        "highlight/github.min.css", "mermaid/mermaid.min.js",
                                        "katex/fonts/KaTeX_Main-Regular.woff2"}) {
                QTest::newRow(library)
                    << QStringLiteral("share/tavrin/vendor/") + QLatin1String(library) << false;
            }
        }
    }

    void licence_names_the_page_libraries() {
        const QString copyright = QString::fromUtf8(
            read_bytes(QDir(prefix_.path()).filePath(QStringLiteral("share/doc/tavrin/copyright"))));
        // The program's own licence has to come first and unchanged; the notices of the libraries
        // may only follow it.
        QVERIFY(copyright.startsWith(QString::fromUtf8(
            read_bytes(QStringLiteral(TAVRIN_SOURCE_DIR "/LICENSE")))));
        for (const QString& licence : {QStringLiteral("KaTeX 0.16.10"),
                                       QStringLiteral("Khan Academy"),
                                       QStringLiteral("highlight.js 11.9.0"),
                                       QStringLiteral("BSD 3-Clause"), QStringLiteral("Mermaid 10")}) {
            QVERIFY2(copyright.contains(licence), qPrintable(licence));
        }
    }

    // Each path is checked twice, in the installed tree and in the package. On failure the
    // package's whole list is printed, which shows where a file went instead.
    void layout() {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo installed(QDir(prefix_.path()).filePath(path));
        QVERIFY2(installed.isFile(), qPrintable(installed.filePath()));
        QCOMPARE(installed.isExecutable(), executable);
        QVERIFY2(package_files_.contains(path), qPrintable(package_files_.join(QLatin1Char('\n'))));
    }

    void package_carries_the_installed_tree() {
        // One set of install rules for both: the package holds exactly the
        // files of an installation, under /usr.
        QCOMPARE(package_files_, files_below(prefix_.path()));
    }

    void theme_icons_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("48") << 48;
        QTest::newRow("128") << 128;
        QTest::newRow("256") << 256;
    }

    void theme_icons() {
        QFETCH(int, size);
        const QString path =
            QDir(prefix_.path())
                .filePath(
                    QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(app_id));
        const QImage icon(path);
        QCOMPARE(icon.size(), QSize(size, size));
        // The same picture at every size: dark ground, paper in the middle.
        QCOMPARE(icon.pixelColor(0, 0), QColor(18, 24, 38));
        // The point scales with the icon: (96, 64) at 256 and (18, 12) at 48. Full paper has a
        // lightness of 250, so the limit of 230 leaves room for blending in the scaled sizes.
        QVERIFY(icon.pixelColor(size * 3 / 8, size / 4).lightness() > 230);
        // Only this size must equal the icon in the source tree byte for byte; the others are
        // judged by their size and two pixels.
        if (size == 256) {
            QCOMPARE(read_bytes(path),
                     read_bytes(QStringLiteral(TAVRIN_SOURCE_DIR "/assets/tavrin.png")));
        }
    }

    void desktop_entry_and_metadata_name_one_application() {
        const QString entry = QString::fromUtf8(
            read_bytes(QDir(prefix_.path())
                           .filePath(QStringLiteral("share/applications/%1.desktop").arg(app_id))));
        const QStringList lines = entry.split(QLatin1Char('\n'));
        // Whole lines are matched here, so "Exec=tavrin" with an added argument would fail. The
        // metadata below is searched for substrings instead.
        for (const QString& line :
             {QStringLiteral("Type=Application"), QStringLiteral("Name=Tavrin"),
              QStringLiteral("Exec=tavrin"), QString(QStringLiteral("Icon=") + app_id),
              QStringLiteral("Categories=Office;TextEditor;"),
              QStringLiteral("MimeType=text/markdown;"),
              QStringLiteral("Comment=Edita documentos Markdown con vista previa y expórtalos a "
                             "PDF o HTML")}) {
            QVERIFY2(lines.contains(line), qPrintable(line));
        }
        const QString metadata = QString::fromUtf8(read_bytes(
            QDir(prefix_.path())
                .filePath(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(app_id))));
        for (const QString& element :
             {QStringLiteral("<id>%1</id>").arg(app_id),
              QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(app_id),
              QStringLiteral("<project_license>MIT</project_license>"),
              QStringLiteral("<metadata_license>CC0-1.0</metadata_license>"),
              QStringLiteral("<content_rating type=\"oars-1.1\"/>"),
              QStringLiteral("<release version=\"0.1.0\"")}) {
            QVERIFY2(metadata.contains(element), qPrintable(element));
        }
    }

    void installed_program_starts_data() {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("webengine");
        // An empty path means that nothing is removed.
        QTest::newRow("whole installation") << QString() << true << true;
        QTest::newRow("without the web engine module")
            << libdir + QStringLiteral("/tavrin/libtavrin_webengine.so") << true << false;
        // An installation never draws a missing icon: it starts without one.
        QTest::newRow("without its icon")
            << QStringLiteral("share/tavrin/assets/tavrin.png") << false << true;
    }

    void installed_program_starts() {
        QFETCH(QString, removed);
        QFETCH(bool, icon);
        QFETCH(bool, webengine);
        // A copy of the installation, elsewhere, for the row to take away from.
        QTemporaryDir prefix;
        // Each row gets its own copy, so a removed file is not missing from the next row. The copy
        // also has a path other than the install prefix, which shows that the program finds its
        // files from where it stands.
        QVERIFY(copy_tree(prefix_.path(), prefix.path()));
        if (!removed.isEmpty()) {
            QVERIFY(QFile::remove(QDir(prefix.path()).filePath(removed)));
        }
        // Taken after the removal, so only changes made by the program itself can make a
        // difference.
        const QStringList before = snapshot(prefix.path());
        // Starting in an empty folder means that nothing can be found by a path relative to the
        // current one.
        QTemporaryDir elsewhere;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TAVRIN_STARTUP_REPORT"), QStringLiteral("1"));
        // The program has to end by itself with code 0; one that stays open runs into the time
        // limit of run and fails the next check.
        const Finished started = run(QDir(prefix.path()).filePath(QStringLiteral("bin/tavrin")), {},
                                     elsewhere.path(), environment);
        QVERIFY2(started.exit_code == 0, qPrintable(started.err));

        const QMap<QString, QString> report = report_of(started.out);
        // A name missing from the report reads as an empty string, so it fails these comparisons
        // instead of being passed over.
        QCOMPARE(report.value(QStringLiteral("runtime_root")),
                 QDir(prefix.path()).filePath(QStringLiteral("share/tavrin")));
        QCOMPARE(report.value(QStringLiteral("from_checkout")), QStringLiteral("0"));
        // The report is text, so the expected flags are turned into "1" and "0" before comparing.
        const auto flag = [](bool value) { return QString::number(value ? 1 : 0); };
        QCOMPARE(report.value(QStringLiteral("application_icon")), flag(icon));
        QCOMPARE(report.value(QStringLiteral("window_icon")), flag(icon));
        QCOMPARE(report.value(QStringLiteral("webengine")), flag(webengine));
        QCOMPARE(report.value(QStringLiteral("libraries")),
                 QDir(prefix.path()).filePath(QStringLiteral("share/tavrin/vendor")));
        // Start-up writes nothing into the installation, nor where it started.
        QCOMPARE(snapshot(prefix.path()), before);
        QCOMPARE(snapshot(elsewhere.path()), QStringList());
    }

    void package_relations() {
        const Finished info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), package_});
        QVERIFY2(info.exit_code == 0, qPrintable(info.err));
        // " Field: value" lines; the description's own lines are indented more.
        static const QRegularExpression field_line(QStringLiteral("^ ([A-Za-z-]+): (.*)$"));
        QMap<QString, QString> fields;
        for (const QString& line : info.out.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = field_line.match(line);
            if (match.hasMatch()) {
                fields.insert(match.captured(1), match.captured(2));
            }
        }
        QCOMPARE(fields.value(QStringLiteral("Package")), QStringLiteral("tavrin"));
        QCOMPARE(fields.value(QStringLiteral("Version")), QStringLiteral("0.1.0"));
        QCOMPARE(fields.value(QStringLiteral("Section")), QStringLiteral("editors"));
        // Depends come from the libraries the program and the tool link; the
        // program runs without Qt WebEngine, so that is only recommended.
        const QString depends = fields.value(QStringLiteral("Depends"));
        const QString recommends = fields.value(QStringLiteral("Recommends"));
        // The open bracket asks for a version condition right after the name; the entries without
        // one accept any ending, such as a version in the package name.
        for (const QString& library :
             {QStringLiteral("libc6 ("), QStringLiteral("libqt6core6 ("),
              QStringLiteral("libqt6widgets6 ("), QStringLiteral("libcmark-gfm"),
              QStringLiteral("libhunspell")}) {
            QVERIFY2(depends.contains(library), qPrintable(depends));
        }
        // Searched without the "libqt6" prefix, so a dependency on any package with "webengine" in
        // its name fails.
        QVERIFY2(!depends.contains(QStringLiteral("webengine")), qPrintable(depends));
        for (const QString& library : {QStringLiteral("libqt6webenginecore6 ("),
                                       QStringLiteral("libqt6webenginewidgets6 (")}) {
            QVERIFY2(recommends.contains(library), qPrintable(recommends));
        }
        // A library that is already required should not be repeated as a recommendation.
        QVERIFY2(!recommends.contains(QStringLiteral("libqt6core6")), qPrintable(recommends));
        // The spell check works with any dictionary; the Spanish one is the
        // one a Spanish writer wants.
        QVERIFY2(recommends.contains(QStringLiteral("hunspell-es")), qPrintable(recommends));
    }
};

TAVRIN_TEST_MAIN(TestInstall)
#include "test_install.moc"
