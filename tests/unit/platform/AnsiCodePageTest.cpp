/*
 * Checks that a package list written as ANSI bytes with CR LF line ends is read as Unicode names,
 * one per line.
 */
#include "Typographic.h"
#include "support/TempDir.h"
#include "transfer/PackageList.h"

#include <gtest/gtest.h>

TEST(AnsiCodePage, PackageListWithTypographicCharacters)
{
    TempDir dir;
    const QString list = dir.write("Lista.txt", typographicAnsi + "\r\nb\x80.xsd\r\n");
    EXPECT_EQ(transfer::readPackageList(list),
              (QStringList{typographic, QString::fromUtf8("b€.xsd")}));
}
