#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The real centralvelor-cli run to its end in a folder, with input on its stdin and, when
// given, an environment of its own (a disk that fails: support/FaultyDisk).
struct CliResult
{
    int status = -1; // -1: it did not end
    QString out;     // "\n" line ends, "/" between folders
    QString err;     // "\n" line ends
};

CliResult
runCliProgram(const QStringList& arguments, const QString& folder, const QByteArray& input = {},
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
