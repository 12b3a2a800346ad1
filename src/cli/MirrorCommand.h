#pragma once

#include "cli/Operations.h"

#include <QString>
#include <optional>

namespace cli {

// `espelhar DESTINO [--aplicacoes A,B]`: the applications named by their folder names in the
// catalogue ("Balcona,Motoris", any case); all of them when the option is not given. Nothing,
// with the problem for the usage error, when a name is not in the catalogue.
std::optional<CliOperation::Run> mirrorRun(const std::optional<QString>& applications,
                                           QString* problem);

} // namespace cli
