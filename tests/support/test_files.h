#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin::testing {

// Writes the bytes, creating missing folders; fails the running test when it
// cannot.
void write_bytes(const QString& path, const QByteArray& bytes);

// The file's bytes, or nothing when it cannot be read.
QByteArray read_bytes(const QString& path);

} // namespace tavrin::testing
