#pragma once

#include <QFileDevice>
#include <QString>

#include <system_error>

namespace tavrin {

// Why a file could not be read or written, as a sentence of the program's own
// language. The system words its reasons in the user's locale, often English
// under a Spanish interface, and Qt words its own in English always; the
// reasons a user meets every day (a full disk, no permission, a name too
// long, a folder where a file was meant, a path that does not exist) get a
// sentence here. Any other reason is the system's.

// The reason for a system error number (errno, or the value of a
// std::error_code of the system's category).
QString failure_reason(int error_number);

// The reason for a failed call of the standard library (a rename, say).
QString failure_reason(const std::error_code& error);

// The reason a QFile (or another file device) failed: the system's error
// number when one was taken at the failure, otherwise what Qt knows, looked
// at again where Qt's own text is English: a path that is a folder, one that
// does not exist, one without permission.
QString failure_reason(const QFileDevice& file, int error_number);

} // namespace tavrin
