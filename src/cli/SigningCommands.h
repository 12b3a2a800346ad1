#pragma once

#include "cli/CliApp.h"

#include <QStringList>
#include <optional>

// The maker's commands: `chave-nova ARQUIVO` makes a signing key pair; `assinar --chave
// ARQUIVO PASTA` signs a release tree before it is uploaded.
namespace cli {

// The exit status when arguments name one of them (its first argument), else nothing.
std::optional<int> runSigningCommand(const QStringList& arguments, Streams& streams);

} // namespace cli
