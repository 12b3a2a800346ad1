/*
 * Checks how cachingOf() sorts remote paths: lists and manifests, which say what is current, must
 * be asked for afresh, while the files they name may come from a cache.
 */
#include "transfer/Downloads.h"

#include <gtest/gtest.h>

TEST(Caching, ListsAndManifestsAreRevalidatedTheRestMayComeFromACache)
{
    using transfer::Caching;
    // The place counts for lists: they lie directly in "downloads/". For manifests the exact name
    // counts, at any depth, so "SHA256SUMS.txt" is an ordinary file.
    struct Case
    {
        const char* remotePath;
        Caching caching;
    } cases[] = {
        {"downloads/ListaPaths2020.txt", Caching::Revalidate},
        {"downloads/ListaACBrNFSe.txt", Caching::Revalidate},
        {"downloads/SHA256SUMS", Caching::Revalidate},
        {"downloads/ACBrNFe/SHA256SUMS.minisig", Caching::Revalidate},
        {"downloads/Atualizacoes/Sistemas/SHA256SUMS", Caching::Revalidate},
        {"downloads/Atualizacoes/Sistemas/Motoris.zip", Caching::Allowed},
        {"downloads/Atualizacoes/Paths/2024-01-01 Tabela.sql", Caching::Allowed},
        {"downloads/ACBrNFe/Schemas/nfe_v4.00.xsd", Caching::Allowed},
        {"downloads/Arquivos/ListaAtual.txt", Caching::Allowed}, // a package's file, not a list
        {"downloads/ACBrNFe/SHA256SUMS.txt", Caching::Allowed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transfer::cachingOf(QString::fromUtf8(c.remotePath)), c.caching) << c.remotePath;
}
