#pragma once

#include <QString>

class Clock;
class OperationView;

namespace config {

class DatabaseConnection;
struct OdbcSettings;
struct tParamConn;

inline const QString connectionFailedText = QStringLiteral(
    "Não foi possível conectar ao Servidor Primário (Principal)\r\rVerifique as conexões de "
    "rede (Local/Externa) e as Permissões de acesso ao Servidor.");

inline constexpr int waitAfterFailedLoginMs = 5000;

// ConectarBancoDeDados: up to SrvPriRepConecao attempts on the primary server. The clear
// password is computed for each attempt, handed only to the connect call and wiped after
// it. When every attempt fails the information box is shown; nothing is logged.
void ConectarBancoDeDados(const tParamConn& dadosConn, const OdbcSettings& settings,
                          DatabaseConnection& connection, Clock& clock, OperationView& view);

} // namespace config
