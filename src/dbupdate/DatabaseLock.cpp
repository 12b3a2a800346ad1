#include "dbupdate/DatabaseLock.h"

#include "common/Clock.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/TestPoint.h"
#include "config/Odbc.h"
#include "platform/FileLock.h"

namespace dbupdate {

namespace {

// What names the lock on every PC, whatever program version takes it.
const QString resource = QStringLiteral("CentralVELOR.AtualizacaoBanco");
// PostgreSQL's advisory locks are numbers: "CVAB" in ASCII.
const QString advisoryKey = QStringLiteral("1129726274");
const QString lockTable = QStringLiteral("CentralVELORBloqueio");

constexpr int pollMs = 500;

bool isOne(const std::optional<QString>& value)
{
    return value && value->trimmed() == QLatin1String("1");
}

} // namespace

LockForm lockFormFor(const QString& serverProduct)
{
    if (serverProduct.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
        return LockForm::ApplicationLock;
    if (serverProduct.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return LockForm::AdvisoryLock;
    if (serverProduct.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return LockForm::SideFile;
    return LockForm::LockRow;
}

DatabaseLock::DatabaseLock(odbc::Connection& link, LockForm form) : m_link(link), m_form(form)
{
}

DatabaseLock::~DatabaseLock()
{
    try {
        release();
    } catch (...) {
        // The caller closes a connection whose lock could not be given back.
    }
}

bool DatabaseLock::tryTake()
{
    if (m_held)
        return true;
    switch (m_form) {
    case LockForm::ApplicationLock:
        m_held = isOne(m_link.firstValue(
            QStringLiteral("SET NOCOUNT ON; DECLARE @r int; EXEC @r = sp_getapplock @Resource = "
                           "N'%1', @LockMode = N'Exclusive', @LockOwner = N'Session', "
                           "@LockTimeout = 0; SELECT CASE WHEN @r >= 0 THEN 1 ELSE 0 END")
                .arg(resource)));
        break;
    case LockForm::AdvisoryLock:
        m_held = isOne(m_link.firstValue(
            QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(%1) THEN 1 ELSE 0 END")
                .arg(advisoryKey)));
        break;
    case LockForm::SideFile:
        m_held = tryTakeSideFile();
        break;
    case LockForm::LockRow:
        try {
            m_link.execute(QStringLiteral("SELECT Nome FROM %1 WHERE 1 = 0").arg(lockTable));
        } catch (const odbc::Error&) {
            m_link.execute(QStringLiteral("CREATE TABLE %1 (Nome VARCHAR(60) NOT NULL PRIMARY "
                                          "KEY)")
                               .arg(lockTable));
        }
        try {
            m_link.execute(QStringLiteral("INSERT INTO %1 (Nome) VALUES (?)").arg(lockTable),
                           {resource});
            m_held = true;
        } catch (const odbc::Error&) {
            m_held = false; // the row is there: another update holds it
        }
        break;
    }
    return m_held;
}

// SQLite: the system's lock on a side file beside the database file. The wait is ours: the
// driver's own wait for a busy file would hold the database while it waits, and could not be
// cut short. A killed process drops the lock with its handle. The file stays (it holds nothing):
// removing it would let a third update lock a new file while a second waits on this one.
bool DatabaseLock::tryTakeSideFile()
{
    const std::optional<QString> file = m_link.firstValue(
        QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'"));
    if (!file || file->isEmpty())
        return true; // a database in memory: no other connection can reach it
    const QString path = *file + QStringLiteral(".bloqueio");
    auto lock = std::make_unique<platform::FileLock>();
    switch (lock->lock(path, false)) {
    case platform::FileLock::State::Held:
        m_file = std::move(lock);
        return true;
    case platform::FileLock::State::Busy:
        return false;
    case platform::FileLock::State::Failed:
        break;
    }
    throw OperationError(
        QStringLiteral("Não foi possível bloquear o banco de dados para a atualização (%1): %2")
            .arg(path, lock->why()));
}

bool DatabaseLock::take(int waitSeconds, Clock& clock, OperationView& view)
{
    if (tryTake())
        return true;
    view.appendLine(QStringLiteral("Aguardando o fim de outra atualização deste banco de dados "
                                   "(até %1 s)...")
                        .arg(waitSeconds));
    view.detail(QStringLiteral("outra atualização deste banco de dados está em andamento"));
    testpoint::reached("espera-bloqueio");
    const qint64 until = clock.nowMs() + qint64(waitSeconds) * 1000;
    while (clock.nowMs() < until) {
        if (view.stopRequested())
            return false;
        clock.sleepMs(pollMs);
        if (tryTake()) {
            view.appendToLastLine(QStringLiteral(" .. Concluído"));
            return true;
        }
    }
    return false;
}

void DatabaseLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (m_link.inTransaction())
        m_link.rollback();
    switch (m_form) {
    case LockForm::ApplicationLock:
        m_link.execute(QStringLiteral("EXEC sp_releaseapplock @Resource = N'%1', @LockOwner = "
                                      "N'Session'")
                           .arg(resource));
        break;
    case LockForm::AdvisoryLock:
        m_link.firstValue(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(advisoryKey));
        break;
    case LockForm::SideFile:
        m_file.reset();
        break;
    case LockForm::LockRow:
        m_link.execute(QStringLiteral("DELETE FROM %1 WHERE Nome = ?").arg(lockTable), {resource});
        break;
    }
}

} // namespace dbupdate
