/*
 * Looks up and adds script keys in table Rede; the key is passed as a parameter, so a quote in it
 * cannot break the statement.
 */
#include "dbupdate/Register.h"

#include "config/Odbc.h"

namespace dbupdate::rede {

bool isScriptApplied(odbc::Connection& connection, const QString& key)
{
    return connection.returnsRow(
        QStringLiteral("SELECT Tipo FROM Rede WHERE BuscaC = 'Path' AND Tipo = ?"), {key});
}

void recordScriptApplied(odbc::Connection& connection, const QString& key)
{
    connection.execute(QStringLiteral("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Path', ?)"), {key});
}

} // namespace dbupdate::rede
