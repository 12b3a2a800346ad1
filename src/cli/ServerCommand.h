#pragma once

#include "platform/Terminal.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <optional>

namespace transfer {
class CredentialStore;
}

// `centralvelor-cli servidor SECAO [opções]`: how a technician provisions a PC with the
// ServerSettings, the [Proxy] settings and their passwords.
namespace cli {

// The longest password read from standard input; more is refused and nothing is written.
inline constexpr int kPasswordLimit = 4096;

struct ServerCommand
{
    QString section;                   // a ServerSettings section, or Proxy
    std::map<QString, QString> values; // the ini keys to write
    bool needsPassword = false; // the FTP sections, and Proxy with an account, read it from stdin
};

// The command, or the reason it is a usage error.
struct ServerCommandParse
{
    std::optional<ServerCommand> command;
    QString problem;
};
ServerCommandParse parseServerCommand(const QStringList& arguments,
                                      const std::map<QString, QString>& options);

// Prompts for the password at a terminal and reads it without echo.
using HiddenReader = std::function<platform::HiddenLine(const QString& prompt)>;

// Reads the password for an FTP section (or the proxy's account) (with readHidden when given, else
// one line of in), stores it, and only then writes the keys. Returns the exit status: 0, or 2 (with
// an "Erro: " line on err unless the typing was interrupted).
int runServerCommand(const ServerCommand& command, const QString& iniPath, QTextStream& in,
                     QTextStream& out, QTextStream& err, transfer::CredentialStore& store,
                     const HiddenReader& readHidden = {});

} // namespace cli
