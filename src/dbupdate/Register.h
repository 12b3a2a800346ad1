#pragma once

#include <QString>

namespace odbc {
class Connection;
}

// The register of applied scripts: rows of table Rede with BuscaC = 'Path' and the script
// key in Tipo. It only grows; rows of the application are never touched.
namespace dbupdate::rede {

// IsScriptApplied: at least one row holds the key. Throws odbc::Error.
bool isScriptApplied(odbc::Connection& connection, const QString& key);

// RecordScriptApplied: one row more. Throws odbc::Error.
void recordScriptApplied(odbc::Connection& connection, const QString& key);

} // namespace dbupdate::rede
