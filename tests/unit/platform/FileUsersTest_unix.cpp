#include "platform/FileUsers.h"
#include "platform/UserName.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A program of the customer's left open: it runs until the test ends it.
struct OpenProgram
{
    QProcess process;
    OpenProgram(const QString& program, const QStringList& arguments, const QString& input = {})
    {
        if (!input.isEmpty())
            process.setStandardInputFile(input);
        process.start(program, arguments);
    }
    ~OpenProgram()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    // Started, and (for a program that says so) done opening what it holds.
    bool ready(bool says)
    {
        if (!process.waitForStarted(10000))
            return false;
        return !says || (process.waitForReadyRead(10000) && process.readAll().contains("pronto"));
    }
};

QStringList described(const std::vector<platform::FileUser>& users)
{
    QStringList texts;
    for (const platform::FileUser& user : users)
        texts << QFileInfo(user.file).fileName() + ": " + platform::programText(user);
    return texts;
}

} // namespace

// Each way a running program keeps an application's file: as its executable, through an open
// file, through a mapping of a file it has closed (a loaded library). Only the file it uses is
// named, with the program and the account that runs it.
TEST(FileUsers, TheProgramsThatRunOpenOrMapAFileAreNamedWithTheirUser)
{
    TempDir dir;
    const QString exe = dir.file("Balcona");
    ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
    const QString data = dir.write("dados.dat", "dados");
    const QString library = dir.write("Lib.so", QByteArray(8192, 'x'));
    const QString untouched = dir.write("livre.dat", "livre");
    const QString user = platform::userName();
    ASSERT_FALSE(user.isEmpty());

    const struct Case
    {
        const char* how;
        QString program;
        QStringList arguments;
        QString input;
        bool says;
        QString used;
        QString named;
    } cases[] = {
        {"executable", exe, {"60"}, {}, false, exe, "Balcona (usuário " + user + ")"},
        {"open file", "/bin/sleep", {"60"}, data, false, data, "sleep (usuário " + user + ")"},
        {"mapped library",
         "/usr/bin/python3",
         {"-c",
          "import mmap,sys,time\nf=open(sys.argv[1],'rb')\nm=mmap.mmap(f.fileno(),0,"
          "access=mmap.ACCESS_READ)\nf.close()\nprint('pronto',flush=True)\ntime.sleep(60)",
          library},
         {},
         true,
         library,
         "python3"},
    };
    for (const Case& c : cases) {
        OpenProgram program(c.program, c.arguments, c.input);
        ASSERT_TRUE(program.ready(c.says)) << c.how;
        const std::vector<platform::FileUser> users =
            platform::usersOf({untouched, c.used, dir.file("ausente.dat")});
        ASSERT_EQ(users.size(), 1u) << c.how << ": " << described(users).join("; ").toStdString();
        EXPECT_EQ(users[0].file, c.used) << c.how;
        EXPECT_EQ(users[0].processId, program.process.processId()) << c.how;
        EXPECT_TRUE(platform::programText(users[0]).startsWith(c.named)) << c.how;
        EXPECT_EQ(users[0].user, user) << c.how;
    }
    // Once the programs have ended, nobody uses the files.
    EXPECT_TRUE(platform::usersOf({exe, data, library}).empty());
}

TEST(FileUsers, TheRequestToCloseNamesEachProgramOnce)
{
    using platform::FileUser;
    const struct
    {
        std::vector<FileUser> users;
        const char* text;
    } cases[] = {
        {{{"a", "Balcona.exe", "maria", 10}},
         "Feche o Balcona.exe (usuário maria) e tente novamente"},
        {{{"a", "Balcona.exe", "maria", 10}, {"b", "Balcona.exe", "maria", 10}},
         "Feche o Balcona.exe (usuário maria) e tente novamente"},
        {{{"a", "Balcona.exe", "maria", 10}, {"b", "zip.exe", "", 11}, {"c", "", "jose", 12}},
         "Feche o Balcona.exe (usuário maria), o zip.exe e o programa de número 12 (usuário "
         "jose) e tente novamente"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::closeRequest(c.users), QString::fromUtf8(c.text));
}
