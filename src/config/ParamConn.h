#pragma once

#include <QString>

namespace config {

// ConexaoTentativas above this is read as this: each failed login waits 5 s, so more attempts
// would only hold the update for hours.
inline constexpr qint32 maxConnectionAttempts = 100;

// The database connection parameters read from the installed application's Principal.xml.
// One instance, DadosConn, lives in the Session; each read overwrites it field by field.
struct tParamConn
{
    QString BancoDeDados;
    qint32 Autenticacao = 0; // 0 integrated security, 1 SQL Server login, else nothing opens
    QString Usuario;
    QString Senha; // scrambled, as stored
    QString SrvPriNome;
    qint32 SrvPriTmpComando = 0;
    qint32 SrvPriTmpConecao = 0;
    qint32 SrvPriRepConecao = 0; // attempts; 1 to maxConnectionAttempts after a read
    QString SrvSecNome;
    qint32 SrvSecTmpComando = 0;
    qint32 SrvSecTmpConecao = 0;
    qint32 SrvSecRepConecao = 0;
    qint32 TipoConexao = 0;

    bool operator==(const tParamConn&) const = default;
};

} // namespace config
