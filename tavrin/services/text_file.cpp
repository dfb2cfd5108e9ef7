#include "services/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace tavrin {

namespace {

std::function<bool(const QString&)>& write_fault() {
    static std::function<bool(const QString&)> fault;
    return fault;
}

[[noreturn]] void fail(const QString& text) {
    throw FileError(text.toStdString());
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

QString read_text_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString());
    }
    return decode_text(bytes);
}

void write_text_file(const QString& path, const QString& text) {
#ifdef Q_OS_WIN
    QString native = text;
    native.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray bytes = native.toUtf8();
#else
    const QByteArray bytes = text.toUtf8();
#endif
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
    }
    const qsizetype half = bytes.size() / 2;
    if (file.write(bytes.constData(), half) != half) {
        fail(file.errorString());
    }
    if (write_fault() && write_fault()(path)) {
        file.cancelWriting();
        fail(QStringLiteral("No queda espacio en el dispositivo"));
    }
    if (file.write(bytes.constData() + half, bytes.size() - half) != bytes.size() - half ||
        !file.commit()) {
        fail(file.errorString());
    }
}

void set_write_fault_for_testing(std::function<bool(const QString& path)> fault) {
    write_fault() = std::move(fault);
}

} // namespace tavrin
