#include "dbupdate/DatabaseUpdate.h"

#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/Session.h"
#include "config/ConectarBancoDeDados.h"
#include "config/ConnectionString.h"
#include "config/DatabaseConnection.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"
#include "config/PrincipalXml.h"
#include "dbupdate/Register.h"
#include "dbupdate/ScriptFile.h"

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
    return QStringLiteral("%1: lote \"%2\" falhou: %3").arg(script, label, diagnostics);
}

} // namespace

DatabaseUpdate::DatabaseUpdate(const Fields& fields, OperationView& view, Session& session)
    : m_fields(fields), m_view(view), m_session(session)
{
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
    if (paths::unholdableReason(entry))
        return std::nullopt;
    return paths::contained(downloadsFolder(), entry);
}

void DatabaseUpdate::updatePreamble()
{
    config::DatabaseConnection& database = m_session.database();
    const config::tParamConn& dadosConn = m_session.dadosConn();
    database.close();
    m_view.clearLog();
    m_view.appendLine(QStringLiteral("Conectando ao Banco de Dados..."));
    config::DadosPrincipais(m_fields.startupFolder, m_session.dadosConn(), m_view);
    config::ConectarBancoDeDados(dadosConn,
                                 config::OdbcSettings::from(IniFile(m_session.iniPath())), database,
                                 m_session.clock(), m_view);
    if (database.isOpen())
        m_view.appendLine(QStringLiteral("Conectado."));
    for (const QString& line :
         {QStringLiteral(" "), dadosConn.SrvPriNome, dadosConn.BancoDeDados, QStringLiteral(" "),
          QStringLiteral("Verificando Arquivos e Pastas..."), QStringLiteral(" ")})
        m_view.appendLine(line);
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
            const std::optional<QString> unholdable = paths::unholdableReason(entry);
            if (unholdable && paths::contained(downloadsFolder(), entry)) {
                m_view.appendLine(QStringLiteral("Baixando... ") + entry +
                                  QStringLiteral(" .. Recusado: ") + *unholdable);
                m_view.failure(QStringLiteral("script \"%1\" recusado: o Windows não aceita o "
                                              "nome (%2)")
                                   .arg(entry, *unholdable));
            } else {
                m_view.appendLine(QStringLiteral("Baixando... ") + entry +
                                  QStringLiteral(" .. Recusado: nome fora da pasta Downloads"));
                m_view.failure(
                    QStringLiteral("script \"%1\" recusado: o nome sai da pasta Downloads")
                        .arg(entry));
            }
            ++m_refused;
            m_view.stepBar(bar);
            continue;
        }
        if (!m_insideDownloads && paths::fileExists(*local))
            fileops::remove(*local, m_view); // a copy left by an earlier run is never reused
        if (!rede::isScriptApplied(m_session.database().link(), scriptKey(entry))) {
            m_view.appendLine(QStringLiteral("Baixando... ") + entry);
            switch (fetch(entry, *local)) {
            case Fetch::Fetched:
                ++fetched;
                if (m_insideDownloads)
                    m_pending << *local;
                break;
            case Fetch::NotFetched:
                ++m_notFetched;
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
    for (const QString& entry : m_entries) {
        if (m_view.stopRequested()) // between scripts: a script is never left half recorded
            return false;
        const std::optional<QString> local = localFile(entry);
        if (!local || !paths::fileExists(*local))
            continue;
        if (m_insideDownloads && !m_pending.removeOne(*local))
            continue; // recorded already, or applied for an earlier entry of the same name
        applyScriptFile(entry, *local, form);
    }
    return true;
}

void DatabaseUpdate::applyScriptFile(const QString& entry, const QString& localFile, LabelForm form)
{
    m_view.appendLine(QStringLiteral(" "));
    m_view.appendLine(QStringLiteral("Aplicando ") + entry);
    const QStringList lines = readTextLines(localFile);
    m_view.setBarCaption(Bar::Current,
                         QStringLiteral("Aplicando Atualizações de ") + scriptDate(entry));
    m_view.setBarPosition(Bar::Current, 0);
    m_view.setBarMax(Bar::Current, goLineCount(lines) - 1);

    for (const Batch& batch : splitBatches(lines)) {
        m_view.setStatusAtual(QStringLiteral("Carregando. . ."), StatusColor::Black);
        if (batch.lines.isEmpty())
            continue; // two separators in a row: nothing to run
        if (batch.isRule()) {
            if (m_session.database().link().returnsRow(batch.command())) {
                m_view.appendLine(QStringLiteral("Ignorando ") + entry);
                break;
            }
            continue;
        }
        m_view.stepBar(Bar::Current);
        if (const std::optional<qsizetype> label = statementLabel(batch))
            m_view.appendLine(labelLine(batch, *label, form));
        m_view.setStatusAtual(QStringLiteral("Processando. . ."), StatusColor::Green);
        // A blank batch runs without error on SQL Server; a driver manager refuses an empty
        // statement before the database sees it, so it is not handed on.
        if (!batch.isBlank()) {
            try {
                m_session.database().link().execute(batch.command());
            } catch (const odbc::Error& error) {
                m_view.appendLine(m_failures.add(batch)); // the error's own text is not shown
                m_view.failure(batchFailure(entry, batch, error.records()));
            } catch (const std::exception& error) {
                m_view.appendLine(m_failures.add(batch));
                m_view.failure(batchFailure(entry, batch, QString::fromUtf8(error.what())));
            }
        }
        m_view.setStatusAtual(QString(), StatusColor::Black);
    }

    rede::recordScriptApplied(m_session.database().link(), scriptKey(entry));
    if (!m_insideDownloads)
        fileops::remove(localFile, m_view);
    m_view.stepBar(Bar::Total);
}

void DatabaseUpdate::reportUpdateResult()
{
    m_view.appendLine(QStringLiteral(" "));
    if (m_failures.count() == 0) {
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
