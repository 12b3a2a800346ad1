#pragma once

#include <QString>

class OperationView;

namespace config {

struct tParamConn;

inline const QString principalXmlUnreadable =
    QStringLiteral("Não foi possível Processar o Arquivo:\r\rPrincipal.xml");

// DadosPrincipais: reads Principal.xml of the start-up folder into dadosConn, storing each
// field as soon as it is read, so a failure keeps what was stored before it. On failure it
// shows the warning and returns false; callers go on either way.
bool DadosPrincipais(const QString& startupFolder, tParamConn& dadosConn, OperationView& view);

} // namespace config
