#pragma once

#include <QString>
#include <system_error>

class QFileDevice;

// The system's reason for a failed file operation, in Portuguese: the texts of the C library
// and of Qt are in English (or in the process locale), and they end up in Portuguese messages.
namespace systemerror {

// The reason for an errno value.
QString text(int errnoCode);
// The reason for an error of the C library (errno) or of the system (on Windows, a
// GetLastError code).
QString text(const std::error_code& error);
// The reason for the last failure of a file: its system error where Qt kept one, else the kind.
QString textOf(const QFileDevice& file);
// The errno kind of the last failure of a file, or 0 when Qt kept no system error.
int errnoOf(const QFileDevice& file);
// The reason for a failure Qt gives only as a text (a temporary folder that could not be
// made): in Portuguese when the text is one the system or Qt gives for a known error, else
// the text as it is.
QString textOfReport(const QString& said);
// Whether an error of the C library or of the system is a full disk.
bool isDiskFull(const std::error_code& error);

} // namespace systemerror
