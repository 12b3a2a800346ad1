#include "Typographic.h"
#include "common/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(AnsiCodePage, SettingsFileInTheSystemCodePage)
{
    TempDir dir;
    // A file the maker's tools wrote, in the ANSI code page, read and written back.
    IniFile ansi(dir.write("Maker.ini", "[S]\r\nk=" + typographicAnsi + "\r\n"));
    EXPECT_EQ(ansi.read("S", "k"), typographic);
    ansi.write("S", "n", typographic);
    EXPECT_EQ(readAll(ansi.path()),
              "[S]\r\nk=" + typographicAnsi + "\r\nn=" + typographicAnsi + "\r\n");

    // A new file: in the system code page with CR LF; it reads back the same.
    IniFile fresh(dir.file("Novo.ini"));
    fresh.write("S", "k", typographic);
    EXPECT_EQ(readAll(fresh.path()), "[S]\r\nk=" + typographicAnsi + "\r\n");
    EXPECT_EQ(fresh.read("S", "k"), typographic);
}
