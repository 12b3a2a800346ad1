/*
 * Checks how a provider choice is read from and written to the INI section TNFSeProvedores. The
 * first test writes each section text to a temporary file and restores a choice from it. The
 * second saves a choice into a file that already has another section and compares the whole text.
 */
#include "fiscal/NFSeProviderStorage.h"
#include "common/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using providerform::ProviderChoice;

TEST(NFSeProviderStorage, RestoresLikeTheMainWindowsSection)
{
    const ProviderChoice designed;
    // A row's section is the whole text of the file. Index 377 is taken and 378 is not, and in the
    // last row a FormVersion of -1 keeps lTodos_Checked=False from being applied.
    struct Case
    {
        const char* section;
        ProviderChoice restored;
    } cases[] = {
        {"", designed},
        {"[TNFSeProvedores]\nlTodos_Checked=False\nlEspecifico_Checked=True\nvProvedor_ItemIndex="
         "5\n",
         {false, true, 5}},
        {"[tnfseprovedores]\nLTODOS_CHECKED= true \n", {true, false, -1}},
        // Both unchecked: the combo stays disabled and "Selecionar" cancels.
        {"[TNFSeProvedores]\nlTodos_Checked=False\nlEspecifico_Checked=False\n",
         {false, false, -1}},
        {"[TNFSeProvedores]\nlEspecifico_Checked=yes\nvProvedor_ItemIndex=377\n",
         {true, false, 377}},
        {"[TNFSeProvedores]\nvProvedor_ItemIndex=378\n", designed}, // names no entry
        {"[TNFSeProvedores]\nvProvedor_ItemIndex=-7\n", designed},
        {"[TNFSeProvedores]\nvProvedor_ItemIndex=abc\n", {true, false, 0}}, // not a number: 0
        {"[TNFSeProvedores]\nFormVersion=-1\nlTodos_Checked=False\n", designed},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A new choice for each row, so that values restored by one row cannot help the next.
        ProviderChoice choice;
        providerform::restore(IniFile(dir.write("CentralVELOR.ini", c.section)), choice);
        EXPECT_EQ(choice, c.restored) << c.section;
    }
}

TEST(NFSeProviderStorage, SavesTheFourKeysInOrderBesideOtherSections)
{
    TempDir dir;
    IniFile ini(dir.write("CentralVELOR.ini", "[TFrmPrincipal]\r\nvServidor_ItemIndex=2\r\n"));
    providerform::save(ini, {false, true, 18});
    EXPECT_EQ(readAll(ini.path()), "[TFrmPrincipal]\r\nvServidor_ItemIndex=2\r\n"
                                   "[TNFSeProvedores]\r\nFormVersion=0\r\nlTodos_Checked=False\r\n"
                                   "lEspecifico_Checked=True\r\nvProvedor_ItemIndex=18\r\n");
}
