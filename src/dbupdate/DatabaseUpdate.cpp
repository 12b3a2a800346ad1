#include "dbupdate/DatabaseUpdate.h"

#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/IniFile.h"
#include "common/OperationError.h"
#include "common/Paths.h"
#include "common/TestPoint.h"
#include "config/ConectarBancoDeDados.h"
#include "config/ConnectionString.h"
#include "config/DatabaseConnection.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"
#include "config/PrincipalXml.h"
#include "dbupdate/DatabaseLock.h"
#include "dbupdate/Register.h"
#include "dbupdate/ScriptFile.h"
#include "dbupdate/ScriptProgress.h"

#include <QElapsedTimer>

namespace dbupdate {

using Bar = OperationView::Bar;
using StatusColor = OperationView::StatusColor;

namespace {

// The journal's line for a failing batch: the script, the batch's first line as its label and
// the database's own diagnostics.
QString batchFailure(const QString& script, const Batch& batch, const QString& diagnostics)
{
    QString label;
    for (const QString& line : batch.lines) {
        if (!line.trimmed().isEmpty()) {
            label = line.trimmed();
            break;
        }
    }
    return QStringLiteral("%1: lote \"%2\" falhou: %3").arg(script, shortLabel(label), diagnostics);
}

// Why a batch failed, for the journal: a time-out says how long it ran and what to raise.
QString failureCause(const odbc::Error& error, int timeoutSeconds)
{
    if (!error.timedOut() || timeoutSeconds <= 0)
        return error.records();
    return QStringLiteral("tempo esgotado após %1 s (aumente [ConexaoODBC] TempoComando em "
                          "CentralVELOR.ini); %2")
        .arg(timeoutSeconds)
        .arg(error.records());
}

// A driver's diagnostics on one line.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    text.replace(QLatin1Char('\r'), QLatin1String(" | "));
    text.replace(QLatin1Char('\n'), QLatin1String(" | "));
    return text;
}

} // namespace

std::optional<QString> nameRefusal(const QString& downloadsFolder, const QString& entry)
{
    const std::optional<QString> unholdable = paths::unholdableReason(entry);
    if (!paths::contained(downloadsFolder, entry))
        return QStringLiteral("nome fora da pasta Downloads");
    return unholdable;
}

QString secondsText(qint64 milliseconds)
{
    return QStringLiteral("%1,%2 s")
        .arg(milliseconds / 1000)
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

void connectDatabase(const Fields& fields, OperationView& view, const Database& parts)
{
    config::DatabaseConnection& database = parts.connection;
    const config::tParamConn& dadosConn = parts.dadosConn;
    database.close();
    view.clearLog();
    view.appendLine(QStringLiteral("Conectando ao Banco de Dados..."));
    config::DadosPrincipais(fields.startupFolder, parts.dadosConn, view);
    const config::OdbcSettings settings = config::OdbcSettings::from(IniFile(parts.iniPath));
    database.setCommandTimeout(settings.commandTimeout);
    config::ConectarBancoDeDados(dadosConn, settings, database, parts.clock, view);
    if (database.isOpen())
        view.appendLine(QStringLiteral("Conectado."));
    for (const QString& line :
         {QStringLiteral(" "), dadosConn.SrvPriNome, dadosConn.BancoDeDados, QStringLiteral(" ")})
        view.appendLine(line);
}

DatabaseUpdate::DatabaseUpdate(const Fields& fields, OperationView& view, const Database& database)
    : m_fields(fields), m_view(view), m_database(database)
{
}

DatabaseUpdate::~DatabaseUpdate()
{
    if (!m_lock)
        return;
    try {
        m_lock->release();
    } catch (...) {
        // A lock the server could not be told to drop goes with the connection.
        m_lock.reset();
        m_database.connection.close();
    }
}

QString DatabaseUpdate::downloadsFolder() const
{
    return paths::in(m_fields.mainFolder, QStringLiteral("Downloads"));
}

QString DatabaseUpdate::listFile() const
{
    return paths::in(downloadsFolder(), scriptListName);
}

// The entry's file in the Downloads folder, named as Windows stores it; nothing for a name that
// would leave it or that Windows cannot hold.
std::optional<QString> DatabaseUpdate::localFile(const QString& entry) const
{
    if (nameRefusal(downloadsFolder(), entry))
        return std::nullopt;
    return paths::contained(downloadsFolder(), entry);
}

void DatabaseUpdate::updatePreamble()
{
    connectDatabase(m_fields, m_view, m_database);
    m_view.appendLine(QStringLiteral("Verificando Arquivos e Pastas..."));
    m_view.appendLine(QStringLiteral(" "));
    if (!paths::folderExists(downloadsFolder()))
        fileops::makeFolder(downloadsFolder(), m_view);
    if (!m_insideDownloads && paths::fileExists(listFile()))
        fileops::remove(listFile(), m_view);
    m_view.appendLine(QStringLiteral("Efetuando Download da Lista de Paths..."));
}

void DatabaseUpdate::readScriptList()
{
    m_view.appendLine(QStringLiteral(" "));
    m_view.appendLine(QStringLiteral("Lendo Lista de Paths..."));
    m_entries.clear();
    m_entries = readTextLines(listFile());
}

bool DatabaseUpdate::lockDatabase()
{
    odbc::Connection& link = m_database.connection.link();
    const config::OdbcSettings settings = config::OdbcSettings::from(IniFile(m_database.iniPath));
    m_lock = std::make_unique<DatabaseLock>(link, lockFormFor(link.serverProduct()));
    if (m_lock->take(settings.lockWait, m_database.clock, m_view))
        return true;
    m_lock.reset();
    if (m_view.stopRequested())
        return false;
    m_view.failure(QStringLiteral("outra atualização deste banco de dados não terminou em %1 s "
                                  "([ConexaoODBC] EsperaBloqueio)")
                       .arg(settings.lockWait));
    m_view.warning(QStringLiteral("Outra atualização deste banco de dados está em andamento em "
                                  "outro computador. Nenhum script foi aplicado; tente de novo "
                                  "quando ela terminar."));
    return false;
}

std::optional<int> DatabaseUpdate::fetchMissingScripts(Bar bar, const FetchStep& fetch)
{
    m_view.setBarCaption(bar, QStringLiteral("Baixando Paths de Atualização"));
    m_view.setBarMax(bar, int(m_entries.size()));
    m_view.setBarPosition(bar, 0);
    int fetched = 0;
    for (const QString& entry : m_entries) {
        if (m_view.stopRequested())
            return std::nullopt;
        const std::optional<QString> local = localFile(entry);
        if (!local) {
            // Never fetched, copied or run: the name would write outside the Downloads folder,
            // or somewhere else than it says.
            const QString why = *nameRefusal(downloadsFolder(), entry);
            m_view.appendLine(QStringLiteral("Baixando... ") + entry +
                              QStringLiteral(" .. Recusado: ") + why);
            m_view.failure(QStringLiteral("script \"%1\" recusado: %2").arg(entry, why));
            m_failures.add(entry + QStringLiteral(": não aplicado: recusado (") + why +
                           QLatin1Char(')'));
            ++m_refused;
            m_view.stepBar(bar);
            continue;
        }
        if (!m_insideDownloads && paths::fileExists(*local))
            fileops::remove(*local, m_view); // a copy left by an earlier run is never reused
        if (!rede::isScriptApplied(m_database.connection.link(), scriptKey(entry))) {
            m_view.appendLine(QStringLiteral("Baixando... ") + entry);
            switch (fetch(entry, *local)) {
            case Fetch::Fetched:
                ++fetched;
                if (m_insideDownloads)
                    m_pending << *local;
                break;
            case Fetch::NotFetched:
                ++m_notFetched;
                m_failures.add(entry + QStringLiteral(": não aplicado: o arquivo não foi baixado"));
                break;
            case Fetch::EndOperation:
                return std::nullopt;
            }
        }
        m_view.stepBar(bar);
    }
    return fetched;
}

bool DatabaseUpdate::applyUpdateScripts(int fetched, LabelForm form)
{
    m_view.setBarCaption(Bar::Total, QStringLiteral("Aplicando Paths de Atualização"));
    m_view.setBarPosition(Bar::Total, 0);
    if (fetched > 0)
        m_view.setBarMax(Bar::Total, fetched);
    QSet<QString> applied;
    for (const QString& entry : m_entries) {
        if (m_view.stopRequested()) // between scripts: a script is never left half recorded
            return false;
        const std::optional<QString> local = localFile(entry);
        if (!local || !paths::fileExists(*local))
            continue;
        if (applied.contains(entry))
            continue; // listed twice: applied once
        applied.insert(entry);
        if (m_insideDownloads && !m_pending.removeOne(*local))
            continue; // recorded already, or applied for an earlier entry of the same name
        if (!applyScriptFile(entry, *local, form))
            return false;
    }
    return true;
}

// False when a stop was asked for inside the script: its batches in effect are recorded as
// such, and the script is not.
bool DatabaseUpdate::applyScriptFile(const QString& entry, const QString& localFile, LabelForm form)
{
    odbc::Connection& link = m_database.connection.link();
    const QString key = scriptKey(entry);
    // Under the lock: another PC's update may have recorded it since the first pass.
    if (!m_recordedHere.contains(key) && rede::isScriptApplied(link, key)) {
        m_view.detail(QStringLiteral("%1: já registrado por outra atualização; não aplicado de "
                                     "novo")
                          .arg(entry));
        if (!m_insideDownloads)
            fileops::remove(localFile, m_view);
        m_view.stepBar(Bar::Total);
        return true;
    }
    m_view.appendLine(QStringLiteral(" "));
    m_view.appendLine(QStringLiteral("Aplicando ") + entry);
    const QStringList lines = readTextLines(localFile);
    if (const std::optional<qsizetype> at = lineWithNul(lines)) {
        refuseScript(entry, localFile, *at);
        return true;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    int failed = 0;
    m_view.setBarCaption(Bar::Current,
                         QStringLiteral("Aplicando Atualizações de ") + scriptDate(entry));
    m_view.setBarPosition(Bar::Current, 0);
    m_view.setBarMax(Bar::Current, goLineCount(lines) - 1);

    ScriptProgress progress(link, entry);
    const std::vector<Batch> batches = splitBatches(lines);
    const int done = progress.committed();
    if (done > 0) {
        m_view.appendLine(QStringLiteral("Continuando após o lote %1 de %2: os anteriores já "
                                         "foram aplicados por uma atualização interrompida.")
                              .arg(done)
                              .arg(batches.size()));
        m_view.detail(QStringLiteral("%1: continua após o lote %2 (gravado em "
                                     "CentralVELORProgresso)")
                          .arg(entry)
                          .arg(done));
    }
    for (int index = 0; index < int(batches.size()); ++index) {
        const Batch& batch = batches[size_t(index)];
        if (batch.lines.isEmpty())
            continue; // two separators in a row: nothing to run
        if (index < done) {
            if (!batch.isRule())
                m_view.stepBar(Bar::Current);
            continue;
        }
        if (index > 0 && m_view.stopRequested()) {
            m_view.appendLine(QStringLiteral("Interrompido a pedido após o lote %1 de %2 de %3; "
                                             "a próxima atualização continua do lote seguinte.")
                                  .arg(index)
                                  .arg(batches.size())
                                  .arg(entry));
            m_view.failure(QStringLiteral("%1: interrompido a pedido após o lote %2 de %3")
                               .arg(entry)
                               .arg(index)
                               .arg(batches.size()));
            return false;
        }
        m_view.setStatusAtual(QStringLiteral("Carregando. . ."), StatusColor::Black);
        if (batch.isRule()) {
            bool skip = false;
            try {
                skip = link.returnsRow(batch.command());
            } catch (const std::exception& error) {
                ruleFailed(entry, error);
            }
            if (skip) {
                m_view.appendLine(QStringLiteral("Ignorando ") + entry);
                break;
            }
            continue;
        }
        m_view.stepBar(Bar::Current);
        if (const std::optional<qsizetype> label = statementLabel(batch))
            m_view.appendLine(labelLine(batch, *label, form));
        m_view.setStatusAtual(QStringLiteral("Processando. . ."), StatusColor::Green);
        if (!runBatch(entry, batch, index + 1, progress))
            ++failed;
        m_view.setStatusAtual(QString(), StatusColor::Black);
    }

    progress.finish(key);
    m_recordedHere.insert(key);
    const ScriptTime time{entry, elapsed.elapsed(), failed};
    m_times.push_back(time);
    m_view.detail(QStringLiteral("%1: aplicado em %2, %3 lote(s) com falha")
                      .arg(entry, secondsText(time.milliseconds))
                      .arg(failed));
    if (!m_insideDownloads)
        fileops::remove(localFile, m_view);
    m_view.stepBar(Bar::Total);
    return true;
}

// False when the batch failed; its failure line and its cause are written then. The batch
// and the count of batches in effect commit together, so a kill never runs it twice.
bool DatabaseUpdate::runBatch(const QString& entry, const Batch& batch, int number,
                              ScriptProgress& progress)
{
    // A blank batch runs without error on SQL Server; a driver manager refuses an empty
    // statement before the database sees it, so it is not handed on.
    if (batch.isBlank())
        return true;
    odbc::Connection& link = m_database.connection.link();
    std::optional<odbc::Error> failed;
    QString otherFailure;
    link.begin();
    try {
        link.execute(batch.command());
    } catch (const odbc::Error& error) {
        failed = error;
    } catch (const std::exception& error) {
        otherFailure = QString::fromUtf8(error.what());
    }
    if (!failed && otherFailure.isEmpty()) {
        progress.record(number);
        testpoint::reached("lote-executado"); // run, not yet committed
        link.commit();
        testpoint::reached("lote-gravado");
        return true;
    }
    link.rollback();
    if (failed && failed->outsideTransaction()) {
        // The server runs it only on its own: the one kind of batch that a kill between it
        // and its record would run again.
        m_view.detail(QStringLiteral("%1: lote %2 executado fora de uma transação (o servidor não "
                                     "o aceita dentro de uma)")
                          .arg(entry)
                          .arg(number));
        failed.reset();
        try {
            link.execute(batch.command());
        } catch (const odbc::Error& error) {
            failed = error;
        }
        progress.record(number);
        if (!failed)
            return true;
    } else {
        // A failing batch stays failed: the next run goes on after it, as this one does.
        link.begin();
        progress.record(number);
        link.commit();
    }
    m_view.appendLine(m_failures.add(batch)); // the error's own text is not shown
    m_view.failure(batchFailure(
        entry, batch,
        failed ? failureCause(*failed, m_database.connection.commandTimeout()) : otherFailure));
    return false;
}

// A rule batch that fails ends the operation with the script unrecorded; it says which rule
// and why on one line.
void DatabaseUpdate::ruleFailed(const QString& entry, const std::exception& error)
{
    const auto* odbcError = dynamic_cast<const odbc::Error*>(&error);
    const int timeout = m_database.connection.commandTimeout();
    QString cause;
    if (odbcError && odbcError->timedOut() && timeout > 0)
        cause = QStringLiteral("tempo esgotado após %1 s (TempoComando)").arg(timeout);
    else if (odbcError)
        cause = oneLine(odbcError->message());
    else
        cause = oneLine(QString::fromUtf8(error.what()));
    const QString line =
        QStringLiteral("A regra do script %1 falhou: %2. O script não foi registrado.")
            .arg(entry, shortLabel(cause));
    m_view.setStatusAtual(QString(), StatusColor::Black);
    m_view.appendLine(line);
    if (odbcError)
        m_view.detail(QStringLiteral("%1: regra: %2").arg(entry, oneLine(odbcError->records())));
    throw OperationError(line);
}

// Refused whole before any batch runs, and not recorded, so a corrected script runs next time.
void DatabaseUpdate::refuseScript(const QString& entry, const QString& localFile, qsizetype nulLine)
{
    m_view.appendLine(
        m_failures.add(entry + QStringLiteral(": script recusado (contém um caractere NUL)")));
    m_view.failure(QStringLiteral("%1: script recusado: contém um caractere NUL na linha %2; "
                                  "nenhum lote foi executado e o script não foi registrado")
                       .arg(entry)
                       .arg(nulLine + 1));
    if (!m_insideDownloads)
        fileops::remove(localFile, m_view);
    m_view.stepBar(Bar::Total);
}

void DatabaseUpdate::reportUpdateResult()
{
    m_view.appendLine(QStringLiteral(" "));
    if (outcome() == Outcome::Success) {
        m_view.appendLine(QStringLiteral("Banco de Dados Atualizado com Sucesso."));
        return;
    }
    for (const QString& line : m_failures.reportLines())
        m_view.appendLine(line);
}

Outcome DatabaseUpdate::outcome() const
{
    const bool failed = m_failures.count() > 0 || m_notFetched > 0 || m_refused > 0;
    return failed ? Outcome::SomethingFailed : Outcome::Success;
}

} // namespace dbupdate
