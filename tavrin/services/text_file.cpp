#include "services/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

namespace tavrin {

namespace {

std::function<bool(const QString&)>& write_fault() {
    static std::function<bool(const QString&)> fault;
    return fault;
}

[[noreturn]] void fail(const QString& text) {
    throw FileError(text.toStdString());
}

// The file library reports some failures (a full disk found while flushing,
// say) as "Unknown error"; the system's own reason, taken at once from errno,
// tells the user what happened.
[[noreturn]] void fail_with_system_reason(const QFileDevice& file, int error_number) {
    if (error_number != 0) {
        fail(QString::fromLocal8Bit(std::strerror(error_number)));
    }
    fail(file.errorString());
}

} // namespace

QString decode_text(const QByteArray& bytes) {
    // Stateless, so that a sequence cut off at the end counts as an error
    // instead of waiting for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fail(QStringLiteral("el contenido no es texto UTF-8 válido"));
    }
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

QByteArray read_binary_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString());
    }
    return bytes;
}

QString read_text_file(const QString& path) {
    return decode_text(read_binary_file(path));
}

void write_binary_file(const QString& path, const QByteArray& bytes, const WriteOptions& options) {
    QSaveFile file(path);
    // Unbuffered, so that a failure shows at the write that met it, with the
    // system's reason still in errno.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(file.errorString());
    }
    // Before any byte is written: a private document's copy is never readable
    // by others, not even for a moment.
    if (options.permissions && !file.setPermissions(*options.permissions)) {
        fail_with_system_reason(file, errno);
    }
    const qsizetype half = bytes.size() / 2;
    errno = 0;
    if (file.write(bytes.constData(), half) != half) {
        fail_with_system_reason(file, errno);
    }
    if (write_fault() && write_fault()(path)) {
        file.cancelWriting();
        fail(QStringLiteral("No queda espacio en el dispositivo"));
    }
    errno = 0;
    if (file.write(bytes.constData() + half, bytes.size() - half) != bytes.size() - half) {
        fail_with_system_reason(file, errno);
    }
    if (options.before_commit) {
        try {
            options.before_commit();
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    errno = 0;
    if (!file.commit()) {
        fail_with_system_reason(file, errno);
    }
}

void write_text_file(const QString& path, const QString& text, const WriteOptions& options) {
#ifdef Q_OS_WIN
    QString native = text;
    native.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    write_binary_file(path, native.toUtf8(), options);
#else
    write_binary_file(path, text.toUtf8(), options);
#endif
}

void set_write_fault_for_testing(std::function<bool(const QString& path)> fault) {
    write_fault() = std::move(fault);
}

} // namespace tavrin
