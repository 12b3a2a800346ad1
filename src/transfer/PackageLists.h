#pragma once

#include "transfer/PackageList.h"

struct Fields;

// The package lists of the operations: list name, remote prefix, local folder, variation.
namespace transfer::packagelists {

inline const QString asx = QStringLiteral("ListaAsx.txt");
inline const QString asxNFe = QStringLiteral("ListaAsxNFe.txt");
inline const QString asxSchemas = QStringLiteral("ListaAsxSchemas.txt");
inline const QString acbrNFe = QStringLiteral("ListaACBrNFe.txt");
inline const QString acbrNFSe = QStringLiteral("ListaACBrNFSe.txt");
inline const QString acbrMDFe = QStringLiteral("ListaACBrMDFe.txt");
inline const QString auxiliary = QStringLiteral("ListaAtual.txt");
inline const QString auxiliaryDeletions = QStringLiteral("ListaExcluir.txt"); // fetched only

// NF-e ASX: vPastaSistema; vPastaFiscal + NFe; vPastaSchemas + AsxNFe.
BatchDownload asxFiles(const Fields& fields);
BatchDownload asxNFeFiles(const Fields& fields);
BatchDownload asxSchemaFiles(const Fields& fields);
// ACBr: vPastaSchemas + ACBrNFe / ACBrNFSe / ACBrMDFe.
BatchDownload acbrNFeFiles(const Fields& fields);
BatchDownload acbrNFSeFiles(const Fields& fields, const QString& providerPrefix);
BatchDownload acbrMDFeFiles(const Fields& fields);
// Auxiliary files: vPastaSistema, keeping a backup of each replaced file.
BatchDownload auxiliaryFiles(const Fields& fields);

} // namespace transfer::packagelists
