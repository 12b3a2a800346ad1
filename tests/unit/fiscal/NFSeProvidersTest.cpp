/*
 * Pins the list returned by nfseProviderEntries, in which a backslash separates the parts of an
 * entry. The tests check the counts, samples at fixed places, and the order, where a parent comes
 * before its branch. Places matter because the saved vProvedor_ItemIndex is a number: inserting or
 * moving an entry would make a stored index name another one.
 */
#include "fiscal/NFSeProviders.h"
#include "support/PrintFields.h"

#include <gtest/gtest.h>

#include <map>

using fiscal::nfseProviderEntries;

TEST(NFSeProviders, CountsByNumberOfParts)
{
    const QStringList& entries = nfseProviderEntries();
    std::map<qsizetype, int> byParts;
    // The number of parts is the number of backslashes plus one: "Abaco" has 1 and
    // "Actcon\2.01\3138401\Producao" has 4.
    for (const QString& entry : entries)
        ++byParts[entry.split(QLatin1Char('\\')).size()];
    EXPECT_EQ(entries.size(), 378);
    // The groups add up to the size above: 142 + 187 + 29 + 20 = 378. A new entry has to change
    // both expectations.
    EXPECT_EQ(byParts, (std::map<qsizetype, int>{{1, 142}, {2, 187}, {3, 29}, {4, 20}}));
    QStringList unique = entries;
    // removeDuplicates edits the list and returns how many it removed, hence the copy of the
    // constant list.
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(NFSeProviders, SamplesAtTheirPlaces)
{
    const QStringList& entries = nfseProviderEntries();
    // Stops here on a wrong size, before the fixed indexes below are used.
    ASSERT_EQ(entries.size(), 378);
    const QStringList head = {"Abaco",
                              "Abaco\\1.00",
                              "Abaco\\1.01",
                              "Abaco\\2.04",
                              "ABase",
                              "ABase\\2.01",
                              "Actcon",
                              "Actcon\\1.00",
                              "Actcon\\2.00",
                              "Actcon\\2.00\\JuizdeFora_Hom",
                              "Actcon\\2.00\\JuizdeFora_Pro",
                              "Actcon\\2.01",
                              "Actcon\\2.01\\3138401",
                              "Actcon\\2.01\\3138401\\Homologacao",
                              "Actcon\\2.01\\3138401\\Producao",
                              "Actcon\\2.02",
                              "Actcon\\2.02\\1504422",
                              "Actcon\\2.02\\1504422\\Homologacao",
                              "Actcon\\2.02\\1504422\\Producao",
                              "Actcon\\2.02\\2105302"};
    EXPECT_EQ(entries.mid(0, head.size()), head);
    EXPECT_EQ(entries[5], "ABase\\2.01");
    EXPECT_EQ(entries.last(), "XTRTecnologia\\1.00");

    // The branches that nest: fintelISS, ISSJoinville, TaxTecnologia and VersaTecnologia.
    const qsizetype fintel = entries.indexOf("fintelISS");
    // The eighth entry, "Fiorilli", is already the next provider, so the slice also shows that the
    // branch ends after its seven entries. The slices for ISSJoinville and TaxTecnologia end the
    // same way.
    EXPECT_EQ(entries.mid(fintel, 8),
              (QStringList{"fintelISS", "fintelISS\\2.00", "fintelISS\\2.00\\3136702",
                           "fintelISS\\2.02", "fintelISS\\2.02\\3303609",
                           "fintelISS\\2.02\\3523404", "fintelISS\\2.04", "Fiorilli"}));
    const qsizetype joinville = entries.indexOf("ISSJoinville");
    EXPECT_EQ(entries.mid(joinville, 5),
              (QStringList{"ISSJoinville", "ISSJoinville\\2.04", "ISSJoinville\\2.04\\Homologacao",
                           "ISSJoinville\\2.04\\Producao", "ISSLegal"}));
    const qsizetype tax = entries.indexOf("TaxTecnologia\\2.04\\2104057");
    EXPECT_EQ(
        entries.mid(tax, 4),
        (QStringList{"TaxTecnologia\\2.04\\2104057", "TaxTecnologia\\2.04\\2104057\\Homologacao",
                     "TaxTecnologia\\2.04\\2104057\\Producao", "TcheInfo"}));
    const qsizetype versa = entries.indexOf("VersaTecnologia\\2.04");
    EXPECT_EQ(entries[versa + 1], "VersaTecnologia\\2.04\\3118403");
    // Only the two ends of this branch are compared: places +1 to +12 lie under version 2.04, and
    // +13 is the next provider.
    EXPECT_EQ(entries[versa + 12], "VersaTecnologia\\2.04\\3171600");
    EXPECT_EQ(entries[versa + 13], "Virtual");
}

TEST(NFSeProviders, ProvidersInCaseBlindOrderAndDepthFirst)
{
    const QStringList& entries = nfseProviderEntries();
    QStringList providers;
    for (const QString& entry : entries)
        if (!entry.contains(QLatin1Char('\\')))
            providers << entry;
    ASSERT_EQ(providers.size(), 142);
    // The comparison is strict, so two providers differing only in case would fail as well.
    for (qsizetype i = 1; i < providers.size(); ++i)
        EXPECT_LT(providers[i - 1].compare(providers[i], Qt::CaseInsensitive), 0)
            << providers[i - 1].toStdString() << " before " << providers[i].toStdString();
    // Every entry of several parts follows its parent or a descendant of its parent.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Cutting at the last backslash gives the direct parent: "Actcon\2.01\3138401" has the
        // parent "Actcon\2.01".
        const qsizetype cut = entries[i].lastIndexOf(QLatin1Char('\\'));
        if (cut < 0)
            continue;
        const QString parent = entries[i].left(cut);
        // The first entry cannot have a parent before it, and entries[i - 1] below needs i to be
        // at least 1.
        ASSERT_GT(i, 0);
        // "Actcon\2.02" follows "Actcon\2.01\3138401\Producao", which passes as a descendant of
        // "Actcon". Without the added backslash, a longer name that merely begins like the parent
        // would pass too.
        EXPECT_TRUE(entries[i - 1] == parent || entries[i - 1].startsWith(parent + '\\'))
            << entries[i].toStdString();
    }
    // Case matters: three providers, not one.
    for (const char* name : {"EL", "Elmar", "EloTech"})
        EXPECT_TRUE(entries.contains(name)) << name;
}
