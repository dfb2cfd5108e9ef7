#include "services/search_in_files.h"

#include "services/fast_utf8.h"
#include "services/file_names.h"
#include "services/file_paths.h"
#include "services/text_file.h"
#include "services/workspace_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <bit>
#include <optional>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrin {

namespace {

// Whether path (canonical) lies in the folder root (canonical); an empty one,
// a path that no longer resolves, never does.
bool inside_folder(const QString& path, const QString& root) {
    return !path.isEmpty() && !root.isEmpty() && is_within(path, root);
}

const QString word_class = QStringLiteral("[\\p{L}\\p{N}_]");

// Every text matched here comes from the strict decoder, so it is valid
// UTF-16; left on, the expression library would check the whole rest of the
// text again at each match.
QRegularExpressionMatch match_from(const QRegularExpression& pattern, const QString& text,
                                   qsizetype offset) {
    return pattern.match(text, offset, QRegularExpression::NormalMatch,
                         QRegularExpression::DontCheckSubjectStringMatchOption);
}

// Calls on_match(start, length) for every match of the pattern in the text,
// left to right and not overlapping. Empty matches count for nothing: the
// search moves one character on. Neither an invalid nor an empty pattern
// matches anything.
template <typename OnMatch>
void for_each_match(const QRegularExpression& pattern, const QString& text, OnMatch&& on_match) {
    if (!pattern.isValid() || pattern.pattern().isEmpty()) {
        return;
    }
    qsizetype offset = 0;
    while (offset <= text.size()) {
        const QRegularExpressionMatch match = match_from(pattern, text, offset);
        if (!match.hasMatch()) {
            return;
        }
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        if (length == 0) {
            offset = start + 1;
            continue;
        }
        offset = start + length;
        on_match(start, length);
    }
}

// The first line break at or after `from`, or the end of the text. Lines
// are followed up to every match, so this runs over most of the text of
// each file with matches: eight characters at a time where SSE2 is there.
qsizetype next_line_break(QStringView text, qsizetype from) {
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i newline = _mm_set1_epi16('\n');
    const __m128i paragraph = _mm_set1_epi16(0x2029);
    const __m128i frame = _mm_set1_epi16(static_cast<short>(0xFDD0));
    const __m128i frame_mask = _mm_set1_epi16(static_cast<short>(0xFFFE));
    for (; from + 8 <= size; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(units, newline), _mm_cmpeq_epi16(units, paragraph)),
            _mm_cmpeq_epi16(_mm_and_si128(units, frame_mask), frame));
        if (const int bits = _mm_movemask_epi8(hits); bits != 0) {
            return from + std::countr_zero(static_cast<unsigned>(bits)) / 2;
        }
    }
#endif
    while (from < size && !is_line_break(chars[from])) {
        ++from;
    }
    return from;
}

bool is_word_character(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

char32_t first_code_point(const QString& text) {
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(text[0], text[1]);
    }
    return text[0].unicode();
}

char32_t last_code_point(const QString& text) {
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 2].isHighSurrogate() && text[n - 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    }
    return text[n - 1].unicode();
}

// What a file was when it was read: a file rewritten since, even by the
// same number of bytes, shows another modification time.
struct FileStamp {
    qint64 size = -1;
    qint64 modified_ns = 0;
    quint64 inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

#ifdef Q_OS_UNIX
FileStamp stamp_of(const struct stat& info) {
    return {static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<quint64>(info.st_ino)};
}
#endif

std::optional<FileStamp> file_stamp(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return stamp_of(info);
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000, 0};
#endif
}

// The file's bytes, or nothing when it cannot be read whole: an error, a file
// larger than max_searched_file_size (not even begun), or too little memory.
// The stamp, when asked for, is taken before reading.
std::optional<QByteArray> read_file_bytes(const QString& path, FileStamp* stamp = nullptr) {
#ifdef Q_OS_UNIX
    // Four system calls a file where QFile makes seven: with thousands of
    // small files they weigh as much as the matching.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> result;
    try {
        if (::fstat(fd, &info) == 0 && info.st_size <= max_searched_file_size) {
            if (stamp != nullptr) {
                *stamp = stamp_of(info);
            }
            // One byte more than the size: the file is usually read whole by
            // the first call, and a file that grew meanwhile still is, in more.
            QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
            qsizetype size = 0;
            for (;;) {
                if (size == bytes.size()) {
                    if (size > max_searched_file_size) {
                        break;
                    }
                    bytes.resize(size * 2);
                }
                const ssize_t got =
                    ::read(fd, bytes.data() + size, static_cast<size_t>(bytes.size() - size));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    if (got == 0) {
                        bytes.resize(size);
                        result = std::move(bytes);
                    }
                    break;
                }
                size += got;
            }
        }
    } catch (const std::exception&) {
        // Out of memory: the file is skipped like an unreadable one.
        result.reset();
    }
    ::close(fd);
    return result;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_searched_file_size) {
        return std::nullopt;
    }
    if (stamp != nullptr) {
        *stamp = file_stamp(path).value_or(FileStamp{});
    }
    try {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return std::nullopt;
        }
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
#endif
}

// The standard library's search, which looks for the first byte with the C
// library's vectorised memchr, is several times faster here than
// QByteArray::contains.
bool contains_bytes(const QByteArray& haystack, const QByteArray& needle) {
    return std::string_view(haystack.constData(), static_cast<size_t>(haystack.size()))
               .find(std::string_view(needle.constData(), static_cast<size_t>(needle.size()))) !=
           std::string_view::npos;
}

std::function<void(const QString&)>& file_hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

void begin_file(const QString& path) {
    if (file_hook()) {
        file_hook()(path);
    }
}

void register_types() {
    qRegisterMetaType<SearchMatch>();
    qRegisterMetaType<QList<SearchMatch>>();
}

} // namespace

SearchMatch::SearchMatch(QString file_path, int line, int col, int length, QString line_text)
    : file_path_(std::move(file_path))
    , line_(line)
    , col_(col)
    , length_(length)
    , line_text_(std::move(line_text)) {}

QRegularExpression make_pattern(const QString& needle, bool case_sensitive, bool whole_words) {
    // Qt escapes a NUL as "\0", which the expression library reads together
    // with the digits after it as one octal code ("\011" is a tab): each NUL
    // is written as a hexadecimal code instead.
    QString body;
    const QStringList parts = needle.split(QChar(0));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            body += QStringLiteral("\\x{0}");
        }
        body += QRegularExpression::escape(parts[i]);
    }
    if (whole_words && !needle.isEmpty()) {
        // What \b means at each end, decided here from the needle's own edge
        // characters: an assertion that only looks outside the match keeps
        // the expression's fast scan for its first character.
        const QString before = is_word_character(first_code_point(needle))
                                   ? QStringLiteral("(?<!%1)").arg(word_class)
                                   : QStringLiteral("(?<=%1)").arg(word_class);
        const QString after = is_word_character(last_code_point(needle))
                                  ? QStringLiteral("(?!%1)").arg(word_class)
                                  : QStringLiteral("(?=%1)").arg(word_class);
        body = before + body + after;
    }
    QRegularExpression pattern(body, case_sensitive ? QRegularExpression::NoPatternOption
                                                    : QRegularExpression::CaseInsensitiveOption);
    pattern.optimize();
    return pattern;
}

bool is_line_break(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

QList<SearchMatch> find_matches(const QString& file_path, const QString& text,
                                const QRegularExpression& pattern) {
    QList<SearchMatch> matches;
    // The whole text is matched at once, far faster than line by line, and
    // lines are followed only as far as the matches go.
    bool lines_begun = false;
    int line = 1;
    qsizetype line_start = 0;
    qsizetype line_end = 0; // the break that ends the line, or the text's end
    QString line_text;
    for_each_match(pattern, text, [&](qsizetype start, qsizetype length) {
        if (!lines_begun) {
            lines_begun = true;
            line_end = next_line_break(text, 0);
            line_text = text.left(line_end);
        }
        if (start > line_end) {
            do {
                ++line;
                line_start = line_end + 1;
                line_end = next_line_break(text, line_start);
            } while (start > line_end);
            line_text = text.mid(line_start, line_end - line_start);
        }
        // A needle that holds a line break finds nothing: a line holds none.
        if (start + length > line_end) {
            return;
        }
        matches.append(SearchMatch(file_path, line, static_cast<int>(start - line_start + 1),
                                   static_cast<int>(length), line_text));
    });
    return matches;
}

Replaced replace_matches(const QString& text, const QRegularExpression& pattern,
                         const QString& replacement) {
    Replaced result;
    qsizetype copied = 0;
    for_each_match(pattern, text, [&](qsizetype start, qsizetype length) {
        if (result.count == 0) {
            result.text.reserve(text.size());
        }
        result.text += QStringView(text).mid(copied, start - copied);
        result.text += replacement;
        copied = start + length;
        ++result.count;
    });
    if (result.count == 0) {
        result.text = text;
    } else {
        result.text += QStringView(text).mid(copied);
    }
    return result;
}

QStringList iter_markdown_files(const QString& root_dir) {
    return list_markdown_files(root_dir);
}

void set_file_hook_for_testing(std::function<void(const QString& path)> hook) {
    file_hook() = std::move(hook);
}

// --- Search ------------------------------------------------------------------

SearchWorker::SearchWorker(QString root_dir, QString needle, bool case_sensitive, bool whole_words,
                           QHash<QString, QString> open_texts)
    : root_dir_(std::move(root_dir))
    , needle_(std::move(needle))
    , case_sensitive_(case_sensitive)
    , whole_words_(whole_words)
    , open_texts_(std::move(open_texts)) {
    register_types();
}

void SearchWorker::cancel() {
    cancelled_.store(true);
}

void SearchWorker::run() {
    const QRegularExpression pattern = make_pattern(needle_, case_sensitive_, whole_words_);
    QStringList files;
    try {
        files = iter_markdown_files(root_dir_);
    } catch (const std::exception&) {
        // No exception may leave the worker's thread: it would end the program.
    }
    const int total = static_cast<int>(files.size());
    // Exactly matching text holds the needle's own bytes, so a file without
    // them is passed over undecoded; ignoring case, other forms may match.
    const QByteArray needle_bytes = case_sensitive_ ? needle_.toUtf8() : QByteArray();
    const QDir root(root_dir_);
    const auto relative = [&](const QString& path) {
        return QDir::toNativeSeparators(root.relativeFilePath(QDir::fromNativeSeparators(path)));
    };
    int total_matches = 0;
    for (int i = 0; i < total; ++i) {
        if (cancelled_.load()) {
            break;
        }
        Q_EMIT progress(i + 1, total);
        const QString& path = files[i];
        try {
            begin_file(path);
            std::optional<QString> text;
            const auto open = open_texts_.isEmpty()
                                  ? open_texts_.end()
                                  : open_texts_.find(QFileInfo(path).canonicalFilePath());
            if (open != open_texts_.end()) {
                text = *open;
            } else {
                const std::optional<QByteArray> bytes = read_file_bytes(path);
                if (!bytes && has_undecodable_name(path)) {
                    Q_EMIT file_skipped(relative(path), undecodable_name_reason());
                    continue;
                }
                if (!bytes || (!needle_bytes.isEmpty() && !contains_bytes(*bytes, needle_bytes))) {
                    continue;
                }
                text = try_decode_text(*bytes);
            }
            if (!text) {
                continue;
            }
            QList<SearchMatch> matches = find_matches(path, *text, pattern);
            if (matches.isEmpty()) {
                continue;
            }
            total_matches += static_cast<int>(matches.size());
            Q_EMIT file_matches(path, relative(path), matches);
        } catch (const std::exception&) {
            // Skipped like an unreadable file.
        }
    }
    Q_EMIT finished(total_matches);
}

// --- Replace -----------------------------------------------------------------

ReplaceWorker::ReplaceWorker(QString root_dir, QString needle, QString replacement,
                             bool case_sensitive, bool whole_words, QSet<QString> open_paths)
    : root_dir_(std::move(root_dir))
    , needle_(std::move(needle))
    , replacement_(std::move(replacement))
    , case_sensitive_(case_sensitive)
    , whole_words_(whole_words)
    , open_paths_(std::move(open_paths)) {}

void ReplaceWorker::cancel() {
    cancelled_.store(true);
}

void ReplaceWorker::set_before_write_for_testing(std::function<void(const QString& path)> hook) {
    before_write_ = std::move(hook);
}

void ReplaceWorker::run() {
    const QRegularExpression pattern = make_pattern(needle_, case_sensitive_, whole_words_);
    QStringList files;
    try {
        files = iter_markdown_files(root_dir_);
    } catch (const std::exception&) {
        // No exception may leave the worker's thread: it would end the program.
    }
    const int total = static_cast<int>(files.size());
    const QDir root(root_dir_);
    const QString real_root = QFileInfo(root_dir_).canonicalFilePath();
    const QString link_refusal = QStringLiteral("es un enlace simbólico: no se escribe a través de él");
    const QString outside_refusal = QStringLiteral("está fuera de la carpeta de trabajo");
    // A file listed twice through a link is rewritten once: a second pass
    // would replace again inside a replacement that holds the needle.
    QSet<QString> done_files;
    int replacements = 0;
    int changed = 0;
    for (int i = 0; i < total; ++i) {
        if (cancelled_.load()) {
            break;
        }
        Q_EMIT progress(i + 1, total);
        const QString& path = files[i];
        const auto relative = [&] {
            return QDir::toNativeSeparators(
                root.relativeFilePath(QDir::fromNativeSeparators(path)));
        };
        try {
            begin_file(path);
            const QFileInfo entry(path);
            const QString real_path = entry.canonicalFilePath();
            if (real_path.isEmpty() && has_undecodable_name(path)) {
                Q_EMIT file_not_written(relative(), undecodable_name_reason());
                continue;
            }
            if (real_path.isEmpty() || done_files.contains(real_path)) {
                continue;
            }
            // Only the workspace's own regular files are rewritten: a link
            // (to a file of the user's anywhere, say) is not written through,
            // and neither is a file that a linked folder leads to. A link to
            // a Markdown file of the workspace is passed over in silence: its
            // target has a turn of its own.
            const bool inside = inside_folder(real_path, real_root);
            if (entry.isSymLink() && inside && is_markdown_name(real_path)) {
                continue;
            }
            const QString refusal = entry.isSymLink() ? link_refusal
                                    : !inside         ? outside_refusal
                                                      : QString();
            if (refusal.isEmpty()) {
                done_files.insert(real_path);
                if (open_paths_.contains(real_path)) {
                    Q_EMIT open_document_reached(real_path);
                    continue;
                }
            }
            FileStamp stamp;
            const std::optional<QByteArray> bytes = read_file_bytes(path, &stamp);
            if (!bytes) {
                continue;
            }
            const std::optional<QString> text = try_decode_text(*bytes);
            if (!text) {
                continue;
            }
            const Replaced replaced = replace_matches(*text, pattern, replacement_);
            if (replaced.count == 0) {
                continue;
            }
            if (!refusal.isEmpty()) {
                Q_EMIT file_not_written(relative(), refusal);
                continue;
            }
            if (before_write_) {
                before_write_(path);
            }
            const QString changed_meanwhile =
                QStringLiteral("otro programa lo cambió durante el reemplazo");
            // Whatever another program wrote since the read wins over a
            // rewrite of the old text: checked once more right before the
            // rename, when the new contents are complete on disk, which
            // leaves the rename itself as the only gap. A file that became
            // a link meanwhile is not written through either: the rename
            // would replace the link, never its target.
            const auto still_ours = [&] {
                const QFileInfo now(path);
                if (now.isSymLink()) {
                    throw FileError(link_refusal.toStdString());
                }
                if (!inside_folder(now.canonicalFilePath(), real_root)) {
                    throw FileError(outside_refusal.toStdString());
                }
                if (file_stamp(path) != stamp) {
                    throw FileError(changed_meanwhile.toStdString());
                }
            };
            try {
                still_ours();
                if (read_file_bytes(path) != bytes) {
                    throw FileError(changed_meanwhile.toStdString());
                }
                write_text_file(path, replaced.text,
                                WriteOptions{.follow_links = false, .before_commit = still_ours});
            } catch (const FileError& error) {
                Q_EMIT file_not_written(relative(), QString::fromStdString(error.what()));
                continue;
            }
            ++changed;
            replacements += replaced.count;
        } catch (const std::exception&) {
            // Skipped like an unreadable file.
        }
    }
    Q_EMIT finished(replacements, changed);
}

} // namespace tavrin
