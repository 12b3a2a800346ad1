#include "support/TempDir.h"
#include "transfer/PackageList.h"

#include <gtest/gtest.h>

namespace {

// Characters of Windows-1252 outside Latin-1, the code page of the maker's files (and the
// system code page of a Brazilian Windows), and their bytes there.
const QString typographic = QString::fromUtf8("€ “aspas” – ação");
const QByteArray typographicAnsi = "\x80 \x93"
                                   "aspas\x94 \x96 a\xE7\xE3o";

} // namespace

TEST(AnsiCodePage, PackageListWithTypographicCharacters)
{
    TempDir dir;
    const QString list = dir.write("Lista.txt", typographicAnsi + "\r\nb\x80.xsd\r\n");
    EXPECT_EQ(transfer::readPackageList(list),
              (QStringList{typographic, QString::fromUtf8("b€.xsd")}));
}
