#pragma once

#include <QString>
#include <memory>

class Clock;
class OperationView;

namespace odbc {
class Connection;
}

namespace platform {
class FileLock;
}

namespace dbupdate {

// How a server keeps one database update at a time: a lock that the server drops with the
// connection where it has one, a row of our own table where it has none.
enum class LockForm
{
    ApplicationLock, // SQL Server: sp_getapplock, owned by the session
    AdvisoryLock,    // PostgreSQL: a session advisory lock
    SideFile,        // SQLite: the system's lock on a side file beside the database file
    LockRow          // anything else: a row of CentralVELORBloqueio
};

// The form for the server product the driver names.
LockForm lockFormFor(const QString& serverProduct);

// The database-wide lock of one update, held on its connection until release() or the end
// of the object (or of the connection, for a killed process).
class DatabaseLock
{
public:
    DatabaseLock(odbc::Connection& link, LockForm form);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    // One attempt that does not wait. Throws odbc::Error when the server fails otherwise.
    bool tryTake();
    // Waits up to waitSeconds for another update of the same database, with a line saying so.
    // False when the time ran out or a stop was asked for.
    bool take(int waitSeconds, Clock& clock, OperationView& view);
    bool held() const { return m_held; }
    // Gives the lock back; throws odbc::Error when the server could not be told.
    void release();

private:
    bool tryTakeSideFile();

    odbc::Connection& m_link;
    LockForm m_form;
    bool m_held = false;
    std::unique_ptr<platform::FileLock> m_file; // the SQLite form's side file
};

} // namespace dbupdate
