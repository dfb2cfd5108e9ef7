// The page libraries: the local cache, the installed copy and the CDN in that
// order, the build's layout of the installed copy, and the prefetch.
#include "services/resources.h"
#include "services/text_file.h"
#include "services/vendor_assets.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <optional>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

namespace {

// Written out here rather than taken from the program, so that a slip in the
// program's table shows.
const QStringList cache_files = {
    QStringLiteral("katex/katex.min.css"),        QStringLiteral("katex/katex.min.js"),
    QStringLiteral("katex/auto-render.min.js"),   QStringLiteral("highlight/github.min.css"),
    QStringLiteral("highlight/highlight.min.js"), QStringLiteral("mermaid/mermaid.min.js"),
};
// Runs parallel to cache_files: index i means the same asset in both lists, in fields(), in
// body_of() and in the data tables, so a change of order has to be made in all of them.
const QStringList cdn_paths = {
    QStringLiteral("/npm/katex@0.16.10/dist/katex.min.css"),
    QStringLiteral("/npm/katex@0.16.10/dist/katex.min.js"),
    QStringLiteral("/npm/katex@0.16.10/dist/contrib/auto-render.min.js"),
    QStringLiteral("/npm/highlight.js@11.9.0/styles/github.min.css"),
    QStringLiteral("/npm/@highlightjs/cdn-assets@11.9.0/highlight.min.js"),
    QStringLiteral("/npm/mermaid@10/dist/mermaid.min.js"),
};

QString cdn_url(int i) {
    return QStringLiteral("https://cdn.jsdelivr.net") + cdn_paths[i];
}

// Flattens the struct in the order of cache_files, so that field i can be compared with asset i.
QStringList fields(const AssetUrls& urls) {
    return {urls.katex_css,     urls.katex_js,     urls.katex_autorender_js,
            urls.highlight_css, urls.highlight_js, urls.mermaid_js};
}

// Distinct per asset and large enough to cross several reads.
QByteArray body_of(int i) {
    // The path in the header and the length, 20000 + i, both differ, so two files swapped or one
    // cut short cannot pass for another.
    return QByteArray("/* ") + cdn_paths[i].toUtf8() + " */\n" + QByteArray(20000 + i, 'x');
}

// Every file below the folder, hidden ones too, relative and sorted.
QStringList files_below(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Folders are not reported, so an empty one left behind goes unnoticed here; the font test
    // looks for those separately.
    while (it.hasNext()) {
        found.append(QDir(folder).relativeFilePath(it.next()));
    }
    found.sort();
    return found;
}

// Works on a copy: cache_files has to keep its own order, since its positions are the asset
// indexes.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Keeps the order of the indexes, because the prefetch results are compared as ordered lists.
QStringList paths_in(const QString& vendor, const QList<int>& indexes) {
    QStringList paths;
    for (const int i : indexes) {
        paths.append(QDir(vendor).filePath(cache_files[i]));
    }
    return paths;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closed_port() {
    // Listening without naming a port makes the system choose a free one; once the probe is
    // closed, connections to it are refused.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) {
        return 0;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// An HTTP/1.1 server on 127.0.0.1, inside the test, that stands in for the
// CDN: it serves /npm/... paths from a table, answers 404 for the rest and
// logs every request path. Runs on the test's thread, so it serves whenever
// the code under test spins an event loop.
class Mirror : public QObject {
public:
    // Body, Status and Empty send a complete response. Stall and Cut announce the full length and
    // send half of it, then differ in whether the connection stays open.
    enum class Kind { Body, Status, Stall, Cut, Empty };
    // The status defaults to 200, so an Answer made from a kind and a body alone looks like a
    // success in its headers, also when the body is then held back.
    struct Answer {
        Kind kind = Kind::Body;
        QByteArray body;
        int status = 200;
    };

    Mirror() { connect(&server_, &QTcpServer::newConnection, this, &Mirror::accept); }

    // No port is given, so the system picks one. Call this before base_url(), which reads the port
    // from the listening server.
    bool start() { return server_.listen(QHostAddress::LocalHost); }
    QString base_url() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    }

    // The six assets under prefix, each with its own body.
    void serve_all(const QString& prefix = QString()) {
        // Writes over whatever was set for these six paths. The failure test relies on that to
        // repair the mirror, and a special answer therefore has to be set after this call.
        for (int i = 0; i < cdn_paths.size(); ++i) {
            answers_[prefix + cdn_paths[i]] = Answer{Kind::Body, body_of(i), 200};
        }
    }
    void answer(const QString& path, const Answer& answer) { answers_[path] = answer; }

    // Holds the paths in the order they arrived, failed ones included; tests clear it between two
    // runs to see the second alone.
    QStringList requests;

private:
    void accept() {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    // A request may arrive in pieces, and one kept-alive connection may carry several, so the
    // bytes gather per socket until a blank line ends a request.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0;
             end = buffer.indexOf("\r\n\r\n")) {
            const QByteArray request_line = buffer.left(buffer.indexOf("\r\n"));
            // The 4 bytes are the blank line's "\r\n\r\n"; what remains is the start of the next
            // request on the same connection.
            buffer.remove(0, end + 4);
            // "GET /npm/x HTTP/1.1" splits into three parts, of which part 1 is the path; value()
            // gives an empty one when the line is malformed.
            const QString path = QString::fromLatin1(request_line.split(' ').value(1));
            // Logged before the answer is looked up, so requests that end in an error are in the
            // list as well.
            requests.append(path);
            respond(socket, answers_.value(path, Answer{Kind::Status, "no existe", 404}));
        }
    }

    static void respond(QTcpSocket* socket, const Answer& answer) {
        // The reference may bind to the temporary of the Empty case, whose life it then extends to
        // the end of the function.
        const QByteArray& body = answer.kind == Kind::Empty ? QByteArray() : answer.body;
        // Content-Length gives the size of the full body for every kind: 9 for the default "no
        // existe", 0 for Empty. For Stall and Cut it is this promise that lets the client notice
        // that data is lacking.
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(answer.status) +
            (answer.status == 200 ? " OK" : " Fallo") +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n";
        switch (answer.kind) {
        case Kind::Body:
        case Kind::Status:
        case Kind::Empty:
            socket->write(head + body);
            break;
        case Kind::Stall:
            // Headers and half the body, then silence with the connection open.
            socket->write(head + body.left(body.size() / 2));
            break;
        case Kind::Cut:
            socket->write(head + body.left(body.size() / 2));
            // Closes only after the written half has gone out, so the client sees a body that ends
            // early and not a connection that failed at once.
            socket->disconnectFromHost();
            break;
        }
    }

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    // Bytes received on each connection that do not yet make up a whole request.
    QHash<QTcpSocket*, QByteArray> pending_;
};

} // namespace

// Compares the program's choice of URLs and its prefetch with lists written out above. The tests
// put files into a temporary data folder, call the service and then look at three things: the
// returned values, the files on disk and, for downloads, the requests the Mirror received. Tests
// that use the forms without arguments, or run the prefetch tool, work in the application data
// folder instead and empty its vendor folder first.
class TestVendorAssets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_empty_cache_gives_the_cdn() {
        // The forms without arguments use the application data folder.
        const QString vendor = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                               QStringLiteral("/vendor");
        // Removes what earlier tests may have left; the next line then has vendor_dir() make the
        // folder again, not just name it.
        QDir(vendor).removeRecursively();
        QCOMPARE(vendor_dir(), vendor);
        QVERIFY(QFileInfo(vendor).isDir());
        QStringList expected;
        for (int i = 0; i < cdn_paths.size(); ++i) {
            expected.append(cdn_url(i));
        }
        QCOMPARE(fields(asset_urls()), expected);
        // Asking writes nothing into the cache.
        QCOMPARE(files_below(vendor), QStringList());

        // The table the other parts of the program list the cache from.
        QCOMPARE(vendor_assets().size(), std::size_t(6));
        // The program's table must also have the same order, since the other tests index both by
        // the same number.
        for (int i = 0; i < cache_files.size(); ++i) {
            QCOMPARE(QString::fromLatin1(vendor_assets()[i].cache_file), cache_files[i]);
            QCOMPARE(QString::fromLatin1(vendor_assets()[i].cdn_path), cdn_paths[i]);
        }
    }

    void local_copies_data() {
        QTest::addColumn<QList<int>>("full");
        QTest::addColumn<QList<int>>("empty");
        // One letter per field: L the cache file, C the CDN.
        QTest::addColumn<QString>("expected");
        QTest::newRow("full cache")
            << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{} << QStringLiteral("LLLLLL");
        QTest::newRow("only KaTeX")
            << QList<int>{0, 1, 2} << QList<int>{} << QStringLiteral("LLLCCC");
        // Asset 1 exists with no bytes, so position 1 shows C while its neighbours stay L.
        QTest::newRow("zero-byte file counts as missing")
            << QList<int>{0, 2, 3, 4, 5} << QList<int>{1} << QStringLiteral("LCLLLL");
        QTest::newRow("only the last")
            << QList<int>{5} << QList<int>{0, 4} << QStringLiteral("CCCCCL");
    }

    void local_copies() {
        QFETCH(QList<int>, full);
        QFETCH(QList<int>, empty);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("datos/Tavrin"));
        // Neither "datos" nor "Tavrin" exists yet: the call has to create the whole chain of
        // folders.
        const QString vendor = vendor_dir(data);
        QCOMPARE(vendor, data + QStringLiteral("/vendor"));
        for (const int i : full) {
            write_bytes(QDir(vendor).filePath(cache_files[i]), body_of(i));
        }
        for (const int i : empty) {
            write_bytes(QDir(vendor).filePath(cache_files[i]), QByteArray());
        }
        const QStringList urls = fields(asset_urls(data));
        // The URLs carry the resolved path, and the temporary folder may itself lie behind a link.
        // Resolving needs an existing folder, so this comes after vendor_dir().
        const QString resolved_vendor = QFileInfo(vendor).canonicalFilePath();
        for (int i = 0; i < urls.size(); ++i) {
            const QString want = expected[i] == QLatin1Char('L')
                                     ? QStringLiteral("file://") + resolved_vendor +
                                           QLatin1Char('/') + cache_files[i]
                                     : cdn_url(i);
            QCOMPARE(urls[i], want);
        }
    }

    void three_sources_in_order_data() {
        QTest::addColumn<QList<int>>("cached");
        QTest::addColumn<QList<int>>("installed");
        QTest::addColumn<bool>("use_cdn");
        // One letter per field: L the cache, I the installed copy, C the CDN,
        // N nothing.
        QTest::addColumn<QString>("expected");
        // Asset 0 is only in the cache and 1 is in both places, so both give L; 2 and 3 are only
        // installed and give I; 4 and 5 are nowhere and go to the CDN.
        QTest::newRow("cache before the installed copy, the installed copy before the CDN")
            << QList<int>{0, 1} << QList<int>{1, 2, 3} << true << QStringLiteral("LLIICC");
        QTest::newRow("a fresh data folder takes the installed copy")
            << QList<int>{} << QList<int>{0, 1, 2, 3, 4, 5} << true << QStringLiteral("IIIIII");
        // Asset 0 has an installed copy and 5 a cached one; the four between them get an empty URL
        // instead of a network address.
        QTest::newRow("the CDN forbidden: nothing where no copy is")
            << QList<int>{5} << QList<int>{0} << false << QStringLiteral("INNNNL");
    }

    void three_sources_in_order() {
        QFETCH(QList<int>, cached);
        QFETCH(QList<int>, installed);
        QFETCH(bool, use_cdn);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("datos"));
        const QString cache = vendor_dir(data);
        const QString copy = dir.filePath(QStringLiteral("share/tavrin/vendor"));
        for (const int i : cached) {
            write_bytes(QDir(cache).filePath(cache_files[i]), body_of(i));
        }
        for (const int i : installed) {
            write_bytes(QDir(copy).filePath(cache_files[i]), body_of(i));
        }
        const QStringList urls = fields(asset_urls(data, copy, use_cdn));
        const QHash<QChar, AssetSource> sources{{QLatin1Char('L'), AssetSource::cache},
                                                {QLatin1Char('I'), AssetSource::installed},
                                                {QLatin1Char('C'), AssetSource::cdn},
                                                {QLatin1Char('N'), AssetSource::none}};
        for (int i = 0; i < urls.size(); ++i) {
            const QChar letter = expected[i];
            // Matters only for L and I; the other two letters never read it.
            const QString folder = letter == QLatin1Char('L') ? cache : copy;
            const QString want =
                letter == QLatin1Char('C')   ? cdn_url(i)
                : letter == QLatin1Char('N') ? QString()
                                             : QStringLiteral("file://") +
                                                   QFileInfo(folder).canonicalFilePath() +
                                                   QLatin1Char('/') + cache_files[i];
            QCOMPARE(urls[i], want);
            // asset_source() reports the origin separately from the URL, and the two have to agree
            // for every asset.
            QCOMPARE(asset_source(vendor_assets()[i], cache, copy, use_cdn), sources[letter]);
        }
    }

    // The build lays out the installed copy from the libraries' npm
    // packages: every file lands where the program looks for it.
    void the_build_lays_out_the_installed_copy() {
        QTemporaryDir dir;
        const QString mirror = dir.filePath(QStringLiteral("mirror"));
        for (int i = 0; i < cdn_paths.size(); ++i) {
            // A folder on disk with the same paths as the CDN, which the script reads in place of
            // a server.
            write_bytes(mirror + cdn_paths[i], body_of(i));
        }
        // A file outside the six, to check that the fonts are carried over as well.
        write_bytes(mirror + QStringLiteral("/npm/katex@0.16.10/dist/fonts/KaTeX_Main-Regular.woff2"),
                    "fuente");
        const QString copy = dir.filePath(QStringLiteral("tavrin/vendor"));
        // Left from an earlier layout; it is not in the expected list below, so the script has to
        // clear the folder and not just add to it.
        write_bytes(copy + QStringLiteral("/viejo.js"), "de una vez anterior");
        QProcess script;
        // Starts from this process's environment, so that the script still finds its usual
        // commands, and adds one variable.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRIN_NO_FETCH"), QStringLiteral("1"));
        script.setProcessEnvironment(environment);
        script.start(repo_root() + QStringLiteral("/scripts/lay-out-libraries"), {mirror, copy});
        QVERIFY(script.waitForFinished(60000));
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
        QStringList expected = cache_files;
        // The script also writes a ".complete" file; a change to what it lays out has to be
        // matched in this list.
        expected << QStringLiteral(".complete") << QStringLiteral("katex/fonts/KaTeX_Main-Regular.woff2");
        expected.sort();
        QCOMPARE(files_below(copy), expected);
        for (int i = 0; i < cache_files.size(); ++i) {
            QCOMPARE(read_bytes(QDir(copy).filePath(cache_files[i])), body_of(i));
        }
    }

    void urls_follow_the_disk() {
        QTemporaryDir dir;
        // The cache folder is a symbolic link: the URLs name its target.
        const QString target = dir.filePath(QStringLiteral("elsewhere/real"));
        QVERIFY(QDir().mkpath(target));
        const QString data = dir.filePath(QStringLiteral("datos"));
        QVERIFY(QDir().mkpath(data));
        // The link is there before the first call, so the service has to accept it as the cache
        // folder instead of making its own.
        QVERIFY(QFile::link(target, data + QStringLiteral("/vendor")));
        write_bytes(data + QStringLiteral("/vendor/") + cache_files[5], body_of(5));
        const QString mermaid_url = QStringLiteral("file://") +
                                    QFileInfo(target).canonicalFilePath() +
                                    QStringLiteral("/mermaid/mermaid.min.js");
        QCOMPARE(asset_urls(data).mermaid_js, mermaid_url);

        // A file that vanishes, or turns empty, goes back to the CDN at the
        // next call, and comes back as soon as it is there again.
        QVERIFY(QFile::remove(target + QStringLiteral("/mermaid/mermaid.min.js")));
        QCOMPARE(asset_urls(data).mermaid_js, cdn_url(5));
        write_bytes(target + QStringLiteral("/mermaid/mermaid.min.js"), QByteArray());
        QCOMPARE(asset_urls(data).mermaid_js, cdn_url(5));
        // One byte is enough to count as present: the check looks at the size, not at the
        // contents.
        write_bytes(target + QStringLiteral("/mermaid/mermaid.min.js"), "x");
        QCOMPARE(asset_urls(data).mermaid_js, mermaid_url);
    }

    void a_folder_that_cannot_be_made_reaches_the_caller() {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("un-archivo"));
        // A plain file stands where the data folder should be, so no "vendor" folder can be made
        // below it.
        write_bytes(blocked, "x");
        QVERIFY_THROWS_EXCEPTION(FileError, vendor_dir(blocked));
        QVERIFY_THROWS_EXCEPTION(FileError, asset_urls(blocked));
        // The options name no mirror, so the folder has to fail before any download does.
        QVERIFY_THROWS_EXCEPTION(FileError, prefetch_assets(blocked, PrefetchOptions{}));
        // An empty data folder is an error too, not a request for the default one.
        QVERIFY_THROWS_EXCEPTION(FileError, vendor_dir(QString()));
    }

    void prefetch_fetches_what_is_missing_data() {
        QTest::addColumn<QList<int>>("full");
        QTest::addColumn<QList<int>>("empty");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QList<int>>("fetched");
        QTest::newRow("empty cache")
            << QList<int>{} << QList<int>{} << QString() << QList<int>{0, 1, 2, 3, 4, 5};
        // The base ends in a slash and the CDN paths begin with one; the request must still hold a
        // single slash where they meet.
        QTest::newRow("mirror below a path, trailing slash")
            << QList<int>{} << QList<int>{} << QStringLiteral("/espejo/")
            << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("zero-byte file fetched again")
            << QList<int>{0, 2, 3, 4, 5} << QList<int>{1} << QString() << QList<int>{1};
        QTest::newRow("only KaTeX present")
            << QList<int>{0, 1, 2} << QList<int>{} << QString() << QList<int>{3, 4, 5};
        // Returns an empty list and must not contact the server at all.
        QTest::newRow("full cache: no request")
            << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{} << QString() << QList<int>{};
    }

    void prefetch_fetches_what_is_missing() {
        QFETCH(QList<int>, full);
        QFETCH(QList<int>, empty);
        QFETCH(QString, prefix);
        QFETCH(QList<int>, fetched);
        Mirror mirror;
        QVERIFY(mirror.start());
        const QString served_under = prefix.endsWith(QLatin1Char('/')) ? prefix.chopped(1) : prefix;
        mirror.serve_all(served_under);

        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("datos"));
        const QString vendor = data + QStringLiteral("/vendor");
        for (const int i : full) {
            // Differs from what the mirror serves, so a file fetched again without need would
            // show. As a style sheet it names no fonts, which keeps font requests out of this
            // test.
            write_bytes(QDir(vendor).filePath(cache_files[i]), "ya estaba");
        }
        for (const int i : empty) {
            write_bytes(QDir(vendor).filePath(cache_files[i]), QByteArray());
        }

        QStringList told;
        PrefetchOptions options;
        options.base_url = mirror.base_url() + prefix;
        options.on_written = [&](const QString& path) {
            told.append(path);
        };
        const QStringList written = prefetch_assets(data, options);

        QCOMPARE(written, paths_in(vendor, fetched));
        // The callback has to report the same files, in the same order, as the returned list.
        QCOMPARE(told, written);
        QStringList requested;
        for (const int i : fetched) {
            requested.append(served_under + cdn_paths[i]);
        }
        QCOMPARE(mirror.requests, requested);
        for (int i = 0; i < cache_files.size(); ++i) {
            const QByteArray contents = read_bytes(QDir(vendor).filePath(cache_files[i]));
            // A file that was fetched has the mirror's body, and one that was already there keeps
            // its old contents.
            QCOMPARE(contents, fetched.contains(i) ? body_of(i) : QByteArray("ya estaba"));
        }
        // Nothing but the six files, no temporary leftovers.
        QCOMPARE(files_below(vendor), sorted(cache_files));
    }

    void prefetch_failures_data() {
        QTest::addColumn<int>("failing");
        // status:N, stall, cut, empty, refused (nobody listens), blocked (a
        // file where the asset's subfolder goes).
        QTest::addColumn<QString>("fault");
        // A part of the expected error text; the rows with a null one leave the wording open and
        // ask only that an error is raised.
        QTest::addColumn<QString>("message");
        QTest::newRow("404 on the first file")
            << 0 << QStringLiteral("status:404") << QStringLiteral("404");
        QTest::newRow("500 on the highlight script")
            << 4 << QStringLiteral("status:500") << QStringLiteral("500");
        // The mirror sends no Location header, so there is nowhere to follow and the status itself
        // is the error.
        QTest::newRow("redirect without a target")
            << 3 << QStringLiteral("status:301") << QStringLiteral("301");
        QTest::newRow("stalled response")
            << 2 << QStringLiteral("stall") << QStringLiteral("no llegaron datos");
        QTest::newRow("connection cut mid-body") << 5 << QStringLiteral("cut") << QString();
        QTest::newRow("empty body") << 3 << QStringLiteral("empty") << QStringLiteral("vacía");
        QTest::newRow("nobody listening") << 0 << QStringLiteral("refused") << QString();
        QTest::newRow("subfolder blocked by a file")
            << 3 << QStringLiteral("blocked") << QStringLiteral("highlight");
    }

    void prefetch_failures() {
        QFETCH(int, failing);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Mirror mirror;
        QVERIFY(mirror.start());
        mirror.serve_all();
        const QByteArray failing_body = body_of(failing);
        if (fault.startsWith(QLatin1String("status:"))) {
            // mid(7) drops "status:", so "status:404" becomes the number 404.
            mirror.answer(cdn_paths[failing],
                          {Mirror::Kind::Status, "error", fault.mid(7).toInt()});
        } else if (fault == QLatin1String("stall")) {
            mirror.answer(cdn_paths[failing], {Mirror::Kind::Stall, failing_body});
        } else if (fault == QLatin1String("cut")) {
            mirror.answer(cdn_paths[failing], {Mirror::Kind::Cut, failing_body});
        } else if (fault == QLatin1String("empty")) {
            mirror.answer(cdn_paths[failing], {Mirror::Kind::Empty, {}});
        }

        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("datos"));
        const QString vendor = vendor_dir(data);
        // The folder the failing asset belongs in, such as vendor/highlight for asset 3. In the
        // blocked row a plain file takes its place.
        const QString blocker = QFileInfo(QDir(vendor).filePath(cache_files[failing])).path();
        if (fault == QLatin1String("blocked")) {
            write_bytes(blocker, "no es una carpeta");
        }

        PrefetchOptions options;
        // In the refused row the mirror keeps running but is never addressed, so its request list
        // has to stay empty.
        options.base_url = fault == QLatin1String("refused")
                               ? QStringLiteral("http://127.0.0.1:%1").arg(closed_port())
                               : mirror.base_url();
        // Only the stalled row waits for the time-out.
        options.stall_timeout_ms = fault == QLatin1String("stall") ? 300 : 60000;
        QStringList told;
        options.on_written = [&](const QString& path) {
            told.append(path);
        };
        // Stays empty when nothing is thrown, which the check after the handlers turns into a
        // failure.
        std::optional<QString> error;
        try {
            prefetch_assets(data, options);
        } catch (const DownloadError& e) {
            // The two exception types must not be mixed: trouble on disk is a FileError,
            // everything from the network a DownloadError.
            QVERIFY(fault != QLatin1String("blocked"));
            error = QString::fromStdString(e.what());
            // The message has to hold the whole URL, base included, so that the user can tell
            // which file of which mirror failed.
            QVERIFY2(error->contains(options.base_url + cdn_paths[failing]), e.what());
        } catch (const FileError& e) {
            QCOMPARE(fault, QStringLiteral("blocked"));
            error = QString::fromStdString(e.what());
        }
        QVERIFY(error.has_value());
        QVERIFY2(error->contains(message), qPrintable(*error));

        QList<int> before;
        for (int i = 0; i < failing; ++i) {
            before.append(i);
        }
        // Files are reported as they are completed, so exactly those before the failing one were
        // told.
        QCOMPARE(told, paths_in(vendor, before));
        // What came before the failure stays, whole; the failed file and the
        // ones after it leave nothing behind.
        QStringList expected_files;
        for (const int i : before) {
            expected_files.append(cache_files[i]);
            QCOMPARE(read_bytes(QDir(vendor).filePath(cache_files[i])), body_of(i));
        }
        if (fault == QLatin1String("blocked")) {
            // The blocking file is in the listing too and must have survived the failed run.
            expected_files.append(QDir(vendor).relativeFilePath(blocker));
        }
        QCOMPARE(files_below(vendor), sorted(expected_files));
        QStringList requested;
        // With the folder blocked, the asset is not even requested: for asset 3 the last request
        // is 2. A refused connection leaves no requests, and every other fault happens after the
        // failing asset was asked for.
        const int last_requested = fault == QLatin1String("blocked")   ? failing - 1
                                   : fault == QLatin1String("refused") ? -1
                                                                       : failing;
        for (int i = 0; i <= last_requested; ++i) {
            requested.append(cdn_paths[i]);
        }
        QCOMPARE(mirror.requests, requested);

        // The next run fetches the failed file and those after it, and only
        // those.
        QFile::remove(blocker);
        // Replaces the faulty answer with the proper body.
        mirror.serve_all();
        mirror.requests.clear();
        // The refused row still points to the closed port, so the base is set again for all rows.
        options.base_url = mirror.base_url();
        options.stall_timeout_ms = 60000;
        QList<int> rest;
        QStringList rest_paths;
        for (int i = failing; i < cache_files.size(); ++i) {
            rest.append(i);
            rest_paths.append(cdn_paths[i]);
        }
        QCOMPARE(prefetch_assets(data, options), paths_in(vendor, rest));
        QCOMPARE(mirror.requests, rest_paths);
        for (int i = 0; i < cache_files.size(); ++i) {
            QCOMPARE(read_bytes(QDir(vendor).filePath(cache_files[i])), body_of(i));
        }
        QCOMPARE(files_below(vendor), sorted(cache_files));
    }

    void katex_font_files_data() {
        QTest::addColumn<QByteArray>("style_sheet");
        QTest::addColumn<QStringList>("names");
        // The sheet names three URLs, but the woff2 file appears twice: it is listed once, at its
        // first position.
        QTest::newRow("formats in order, each once")
            << QByteArray("@font-face{src:url(fonts/KaTeX_AMS-Regular.woff2) format(\"woff2\"),"
                          "url(fonts/KaTeX_AMS-Regular.woff) format(\"woff\")}"
                          "@font-face{src:url(fonts/KaTeX_AMS-Regular.woff2)}")
            << QStringList{QStringLiteral("KaTeX_AMS-Regular.woff2"),
                           QStringLiteral("KaTeX_AMS-Regular.woff")};
        QTest::newRow("quoted and spaced")
            << QByteArray("a{src:url( 'fonts/A.ttf' )}b{src:url(\"fonts/B.ttf\")}")
            << QStringList{QStringLiteral("A.ttf"), QStringLiteral("B.ttf")};
        // Only a plain file name directly in "fonts/" is accepted. Steps upwards, subfolders, ".."
        // and other folders are skipped, so a style sheet cannot make the prefetch write outside
        // the font folder.
        QTest::newRow("nothing outside the fonts folder")
            << QByteArray("a{src:url(fonts/../../x.js)}b{src:url(fonts/sub/c.ttf)}"
                          "c{src:url(fonts/..)}d{src:url(other/d.ttf)}e{src:url(fonts/ok.ttf)}")
            << QStringList{QStringLiteral("ok.ttf")};
        QTest::newRow("none") << body_of(0) << QStringList{};
    }

    void katex_font_files() {
        QFETCH(QByteArray, style_sheet);
        QFETCH(QStringList, names);
        // Qualified because this test function has the same name and would hide the one under
        // test.
        QCOMPARE(tavrin::katex_font_files(style_sheet), names);
    }

    // The fonts that the fetched style sheet names come after the six files,
    // and only those missing; a failure among them adds none of them.
    void prefetch_fetches_the_katex_fonts_data() {
        QTest::addColumn<bool>("six_present");
        QTest::addColumn<QStringList>("fonts_present");
        QTest::addColumn<QString>("failing_font");
        QTest::newRow("empty cache") << false << QStringList{} << QString();
        QTest::newRow("six present, fonts missing") << true << QStringList{} << QString();
        QTest::newRow("one font there")
            << true << QStringList{QStringLiteral("B.woff")} << QString();
        // The names are still read from the cached style sheet, but each of them is found on disk.
        QTest::newRow("all there: no request")
            << true
            << QStringList{QStringLiteral("A.woff2"), QStringLiteral("B.woff"),
                           QStringLiteral("C.ttf")}
            << QString();
        QTest::newRow("a font fails: none of them stays")
            << false << QStringList{} << QStringLiteral("B.woff");
    }

    void prefetch_fetches_the_katex_fonts() {
        QFETCH(bool, six_present);
        QFETCH(QStringList, fonts_present);
        QFETCH(QString, failing_font);
        const QStringList fonts{QStringLiteral("A.woff2"), QStringLiteral("B.woff"),
                                QStringLiteral("C.ttf")};
        // A.woff2 is named twice and must be requested once; the order of first mention is that of
        // the list above.
        const QByteArray style_sheet = "@font-face{src:url(fonts/A.woff2),url(fonts/B.woff)}"
                                       ".x{src:url(fonts/C.ttf)}.y{src:url(fonts/A.woff2)}";
        const auto font_body = [](const QString& name) -> QByteArray {
            return QByteArray("fuente ") + name.toUtf8() + QByteArray(5000, 'f');
        };
        Mirror mirror;
        QVERIFY(mirror.start());
        mirror.serve_all();
        // Comes after serve_all(), which had set a body without fonts for the style sheet.
        mirror.answer(cdn_paths[0], {Mirror::Kind::Body, style_sheet});
        const QString fonts_path = QStringLiteral("/npm/katex@0.16.10/dist/fonts/");
        for (const QString& font : fonts) {
            mirror.answer(fonts_path + font, {Mirror::Kind::Body, font_body(font)});
        }
        if (!failing_font.isEmpty()) {
            // Set after the loop, so that it replaces the good answer this font has just been
            // given.
            mirror.answer(fonts_path + failing_font, {Mirror::Kind::Status, "no", 404});
        }

        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("datos"));
        const QString vendor = vendor_dir(data);
        if (six_present) {
            for (int i = 0; i < cache_files.size(); ++i) {
                // When the six are already there, the font names come from the style sheet on
                // disk, so the cached copy needs the version that names them.
                write_bytes(QDir(vendor).filePath(cache_files[i]),
                            i == 0 ? style_sheet : body_of(i));
            }
        }
        for (const QString& font : fonts_present) {
            write_bytes(vendor + QStringLiteral("/katex/fonts/") + font, "ya estaba");
        }

        PrefetchOptions options;
        options.base_url = mirror.base_url();
        QStringList told;
        options.on_written = [&](const QString& path) {
            told.append(path);
        };
        QStringList expected;
        QStringList requested;
        if (!six_present) {
            expected = paths_in(vendor, {0, 1, 2, 3, 4, 5});
            requested = cdn_paths;
        }
        QStringList fetched_fonts;
        for (const QString& font : fonts) {
            if (!fonts_present.contains(font)) {
                fetched_fonts.append(font);
            }
        }
        for (const QString& font : fetched_fonts) {
            requested.append(fonts_path + font);
        }

        if (!failing_font.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(DownloadError, prefetch_assets(data, options));
            // A.woff2 had been downloaded before B.woff failed, but it must not be reported: the
            // callback has told of the six files only.
            QCOMPARE(told, expected);
            // Cuts the list just after the failing request: the six files, A.woff2 and B.woff make
            // 8, and C.ttf is not asked for.
            requested = requested.mid(0, requested.indexOf(fonts_path + failing_font) + 1);
            QCOMPARE(mirror.requests, requested);
            // The six stay; no font and no leftover of the gathering.
            QCOMPARE(files_below(vendor), sorted(cache_files));
            // Lists the folders themselves, since an empty one would not show in files_below().
            QCOMPARE(QDir(vendor + QStringLiteral("/katex"))
                         .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());

            // The next run brings all of them.
            mirror.answer(fonts_path + failing_font, {Mirror::Kind::Body, font_body(failing_font)});
            // The lists start afresh so that the checks after this block, shared by all rows, see
            // only the second run.
            mirror.requests.clear();
            told.clear();
            expected.clear();
            requested.clear();
            // All three are expected, A.woff2 too, since its first download was thrown away.
            for (const QString& font : fonts) {
                requested.append(fonts_path + font);
            }
        }
        for (const QString& font : fetched_fonts) {
            expected.append(vendor + QStringLiteral("/katex/fonts/") + font);
        }
        QCOMPARE(prefetch_assets(data, options), expected);
        QCOMPARE(told, expected);
        QCOMPARE(mirror.requests, requested);
        QStringList all_files = cache_files;
        for (const QString& font : fonts) {
            all_files.append(QStringLiteral("katex/fonts/") + font);
            QCOMPARE(read_bytes(vendor + QStringLiteral("/katex/fonts/") + font),
                     fonts_present.contains(font) ? QByteArray("ya estaba") : font_body(font));
        }
        QCOMPARE(files_below(vendor), sorted(all_files));
        // Nothing but "fonts" may remain, so a folder used while gathering them would show here.
        QCOMPARE(QDir(vendor + QStringLiteral("/katex"))
                     .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("fonts")});

        // A complete cache asks for nothing more.
        mirror.requests.clear();
        // A second run over the finished cache, in every row, must write nothing and send nothing.
        QCOMPARE(prefetch_assets(data, options), QStringList());
        QCOMPARE(mirror.requests, QStringList());
    }

    void prefetch_tool_data() {
        QTest::addColumn<QList<int>>("present");
        // Index of the asset the mirror answers with 404, or -1 when it serves them all.
        QTest::addColumn<int>("not_found");
        // The arguments, with {base} for the mirror's address.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QList<int>>("printed");
        QTest::addColumn<QString>("complaint");
        const QStringList mirror_only{QStringLiteral("{base}")};
        QTest::newRow("fills the cache")
            << QList<int>{} << -1 << mirror_only << 0 << QList<int>{0, 1, 2, 3, 4, 5} << QString();
        QTest::newRow("mirror with trailing slash")
            << QList<int>{0, 1, 2, 3} << -1 << QStringList{QStringLiteral("{base}/")} << 0
            << QList<int>{4, 5} << QString();
        // A full cache still ends with code 0; the remark goes to the error stream, so the output
        // stays a pure list of written paths.
        QTest::newRow("cache already full") << QList<int>{0, 1, 2, 3, 4, 5} << -1 << mirror_only
                                            << 0 << QList<int>{} << QStringLiteral("completa");
        // The three files before the failure are printed even though the tool ends with code 1.
        QTest::newRow("stops at an HTTP error")
            << QList<int>{} << 3 << mirror_only << 1 << QList<int>{0, 1, 2}
            << QStringLiteral("/npm/highlight.js@11.9.0/styles/github.min.css: el servidor "
                              "respondió 404");
        // Code 2 stands for a wrong command line, as opposed to 1 for a failed download, and
        // nothing is requested.
        QTest::newRow("base that is not http")
            << QList<int>{} << -1 << QStringList{QStringLiteral("ftp://127.0.0.1/npm")} << 2
            << QList<int>{} << QStringLiteral("URL base no válida");
        QTest::newRow("two bases")
            << QList<int>{} << -1 << QStringList{QStringLiteral("{base}"), QStringLiteral("{base}")}
            << 2 << QList<int>{} << QStringLiteral("uso:");
    }

    void prefetch_tool() {
        QFETCH(QList<int>, present);
        QFETCH(int, not_found);
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QList<int>, printed);
        QFETCH(QString, complaint);
        Mirror mirror;
        QVERIFY(mirror.start());
        mirror.serve_all();
        if (not_found >= 0) {
            mirror.answer(cdn_paths[not_found], {Mirror::Kind::Status, "no", 404});
        }
        // The tool finds the same application data folder as this test.
        QVERIFY(QDir(vendor_dir()).removeRecursively());
        const QString vendor = vendor_dir();
        for (const int i : present) {
            write_bytes(QDir(vendor).filePath(cache_files[i]), "ya estaba");
        }
        // The mirror's port is known only at run time, so the marker is filled in here; "{base}/"
        // keeps its trailing slash.
        arguments.replaceInStrings(QStringLiteral("{base}"), mirror.base_url());

        QProcess tool;
        // The spy's wait() keeps events running. QProcess::waitForFinished would block this
        // thread, the mirror would stay silent and the tool would get no answer.
        QSignalSpy finished(&tool, &QProcess::finished);
        tool.start(QStringLiteral(TAVRIN_PREFETCH_TOOL), arguments);
        // Waiting spins the event loop, which lets the mirror answer.
        QVERIFY(finished.wait(60000));
        const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.exitCode() == exit_code, qPrintable(err));

        QStringList expected_out;
        for (const QString& path : paths_in(vendor, printed)) {
            expected_out.append(QDir::toNativeSeparators(path));
        }
        // One path per line; skipping empty parts drops the one after the final line feed.
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected_out);
        if (complaint.isEmpty()) {
            // A run that fetched files and succeeded must leave the error stream empty.
            QCOMPARE(err, QString());
        } else {
            QVERIFY2(err.contains(complaint), qPrintable(err));
        }
        QStringList expected_files;
        for (int i = 0; i < cache_files.size(); ++i) {
            if (present.contains(i) || printed.contains(i)) {
                expected_files.append(cache_files[i]);
            }
            // Only fetched files are compared with the mirror's bodies; those present beforehand
            // have other contents.
            if (printed.contains(i)) {
                QCOMPARE(read_bytes(QDir(vendor).filePath(cache_files[i])), body_of(i));
            }
        }
        QCOMPARE(files_below(vendor), sorted(expected_files));
        // One request for each printed file, plus the one that failed: 3 + 1 = 4 in the HTTP error
        // row.
        QCOMPARE(mirror.requests.size(), printed.size() + (not_found >= 0 ? 1 : 0));
    }

    void prefetch_tool_command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << 2
                                        << QStringLiteral("opción desconocida: --verbose");
        // The base is valid but must not be used: the arguments are checked as a whole before
        // anything is fetched.
        QTest::newRow("unknown option after a base")
            << QStringList{QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("-x")} << 2
            << QStringLiteral("opción desconocida: -x");
        // Asking for help does not excuse an extra argument, which makes the call an error.
        QTest::newRow("help with an extra argument")
            << QStringList{QStringLiteral("--help"), QStringLiteral("http://127.0.0.1:9/")} << 2
            << QStringLiteral("sobra el argumento: http://127.0.0.1:9/");
    }

    void prefetch_tool_command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, complaint);
        // The folder is made by this call and removed at once. vendor_dir() must not be called
        // again in this test, or the last check would find the folder it made.
        QVERIFY(QDir(vendor_dir()).removeRecursively());
        QProcess tool;
        tool.start(QStringLiteral(TAVRIN_PREFETCH_TOOL), arguments);
        // Blocking is fine here, since no mirror has to answer while the tool runs.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), exit_code);
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        // The usage goes to the output when asked for, with the error otherwise.
        const QString usage = exit_code == 0 ? out : err;
        QVERIFY2(usage.contains(QStringLiteral("uso: tavrin-prefetch [URL_BASE]")),
                 qPrintable(usage));
        QVERIFY2(usage.contains(QStringLiteral("-h, --help")), qPrintable(usage));
        // Each outcome uses one stream and leaves the other empty, so a script can read either
        // without sorting out mixed text.
        if (exit_code == 0) {
            QCOMPARE(err, QString());
        } else {
            QCOMPARE(out, QString());
            QVERIFY2(err.startsWith(QStringLiteral("tavrin-prefetch: ") + complaint),
                     qPrintable(err));
        }
        // Nothing was fetched: the cache folder was not even made.
        QVERIFY(!QFileInfo::exists(
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                .filePath(QStringLiteral("vendor"))));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the generated moc code has to be included after
// it, in the line below.
TAVRIN_TEST_MAIN(TestVendorAssets)

#include "test_vendor_assets.moc"
