/*
 * Builds the BatchDownload record for each package list, pairing the list's name with the server
 * folder its entries come from and the local folder they go to. Nothing is fetched or checked
 * here: each function reads one folder out of Fields and returns a fresh value. stagingFolder is
 * left empty, so a caller that stages a package sets it on the returned record.
 */
#include "transfer/PackageLists.h"

#include "common/Fields.h"
#include "common/Paths.h"

namespace transfer::packagelists {

using V = BatchDownload::Variation;

BatchDownload asxFiles(const Fields& f)
{
    return {asx, QStringLiteral("downloads/AsxNFe") + "/", f.systemFolder, V::None, {}};
}

BatchDownload asxNFeFiles(const Fields& f)
{
    return {asxNFe,
            QStringLiteral("downloads/AsxNFe") + "/NFe/",
            paths::in(f.fiscalFolder, QStringLiteral("NFe")),
            V::None,
            {}};
}

// The folder names differ on the two sides: the server's AsxNFe/Schemas/ becomes AsxNFe inside the
// local schemas folder.
BatchDownload asxSchemaFiles(const Fields& f)
{
    return {asxSchemas,
            QStringLiteral("downloads/AsxNFe/Schemas/"),
            paths::in(f.schemasFolder, QStringLiteral("AsxNFe")),
            V::None,
            {}};
}

BatchDownload acbrNFeFiles(const Fields& f)
{
    return {acbrNFe,
            QStringLiteral("downloads/ACBrNFe") + "/",
            paths::in(f.schemasFolder, QStringLiteral("ACBrNFe")),
            V::None,
            {}};
}

BatchDownload acbrNFSeFiles(const Fields& f, const QString& providerPrefix)
{
    return {acbrNFSe, QStringLiteral("downloads/ACBrNFSe") + "/",
            paths::in(f.schemasFolder, QStringLiteral("ACBrNFSe")), V::ProviderFilter,
            providerPrefix};
}

BatchDownload acbrMDFeFiles(const Fields& f)
{
    return {acbrMDFe,
            QStringLiteral("downloads/ACBrMDFe") + "/",
            paths::in(f.schemasFolder, QStringLiteral("ACBrMDFe")),
            V::None,
            {}};
}

BatchDownload auxiliaryFiles(const Fields& f)
{
    return {
        auxiliary, QStringLiteral("downloads/Arquivos") + "/", f.systemFolder, V::KeepBackup, {}};
}

} // namespace transfer::packagelists
