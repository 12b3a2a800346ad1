#pragma once

#include <QString>

class Clock;

namespace transfer {

class CredentialStore;
class FileServerSession;
class SignedFolders;

// What an operation fetching from the file server works with: the settings file it reads the
// server, proxy and connections from, the FTP session and HTTP download left open between
// operations, the credentials they log in with, the clock of the retries' pauses, and this
// operation's signed-folder check. The parts are owned by the front end's session.
struct Remote
{
    QString iniPath;
    FileServerSession& fileServer;
    CredentialStore& credentials;
    Clock& clock;
    SignedFolders& signedFolders;
};

} // namespace transfer
