#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Which running programs use an application's files, so that an update can name them (and a
// scheduled one wait for them to be closed).
namespace platform {

struct FileUser
{
    QString file;    // as it was asked for
    QString program; // the executable's file name ("Balcona.exe"); empty when unknown
    QString user;    // the account running it; empty when the system does not say
    qint64 processId = 0;
};

// The programs other than this one that have any of files open, as their executable or a
// loaded library, or through an open handle: on Windows the Restart Manager's answer, elsewhere
// what /proc shows (only the processes this user may look into). Files nobody uses, and files
// that do not exist, give no entry.
std::vector<FileUser> usersOf(const QStringList& files);

// "Balcona.exe (usuário maria)", or the program alone when its user is unknown.
QString programText(const FileUser& user);
// "Feche o Balcona.exe (usuário maria) e tente novamente", each program named once.
QString closeRequest(const std::vector<FileUser>& users);

} // namespace platform
