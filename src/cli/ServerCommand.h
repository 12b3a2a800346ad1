#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <optional>

namespace transfer {
class CredentialStore;
}

// `centralvelor-cli servidor SECAO [--host H] [--porta P] [--usuario U] [--url URL]`: how a
// technician provisions a PC with the ServerSettings and the FTP passwords.
namespace cli {

struct ServerCommand
{
    QString section;                   // one of the three ServerSettings sections
    std::map<QString, QString> values; // the ini keys to write
    bool needsPassword = false;        // the FTP sections read their password from stdin
};

// The command, or the reason it is a usage error.
struct ServerCommandParse
{
    std::optional<ServerCommand> command;
    QString problem;
};
ServerCommandParse parseServerCommand(const QStringList& arguments,
                                      const std::map<QString, QString>& options);

// Reads the password (one line of in) for an FTP section, writes the keys, stores the
// password. Returns the exit status: 0, or 2 with an "Erro: " line on err.
int runServerCommand(const ServerCommand& command, const QString& iniPath, QTextStream& in,
                     QTextStream& out, QTextStream& err, transfer::CredentialStore& store);

} // namespace cli
