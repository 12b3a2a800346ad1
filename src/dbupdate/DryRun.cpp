/*
 * Works out what an update of the database would do with each listed script and prints it, running
 * none of them. Both entry points at the end connect, obtain the list and hand its entries to
 * DryRun::plan with a callback that finds one script's file: the online one downloads it, the
 * offline one looks in the chosen folder. plan gives each entry one kind and counts the kinds. It
 * prints only after its loop, because a late entry can still change what is said of earlier ones.
 */
#include "dbupdate/DryRun.h"

#include "common/Fields.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "config/DatabaseConnection.h"
#include "dbupdate/Batch.h"
#include "dbupdate/DatabaseUpdate.h"
#include "dbupdate/OfflineUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "dbupdate/Register.h"
#include "dbupdate/ScriptFile.h"
#include "transfer/Downloads.h"
#include "transfer/Remote.h"
#include "transfer/SignedFolders.h"

#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>

namespace dbupdate {

namespace {

const QString notice =
    QStringLiteral("Simulação: nenhum script será executado e nada será gravado.");

// What the real run would do with a script it has to apply: how many batches it would hand
// to the database, and the rule batch that may end it early.
QString applyNote(const QStringList& lines)
{
    int batches = 0;
    QStringList rules;
    for (const Batch& batch : splitBatches(lines)) {
        // The rule test comes first, so a rule is not counted as a batch; a blank batch counts as
        // neither. first() needs a rule batch to hold at least one line.
        if (batch.isRule())
            rules << batch.lines.first().trimmed();
        else if (!batch.lines.isEmpty() && !batch.isBlank())
            ++batches;
    }
    QString note =
        batches == 1 ? QStringLiteral("1 lote") : QStringLiteral("%1 lotes").arg(batches);
    // Three batches and one rule give "3 lotes; regra: " and the rule's text; with two rules it is
    // "3 lotes; 2 regras, a primeira: " and the first one.
    if (rules.size() == 1)
        note += QStringLiteral("; regra: ") + rules.first();
    else if (rules.size() > 1)
        note += QStringLiteral("; %1 regras, a primeira: %2").arg(rules.size()).arg(rules.first());
    return note;
}

// Serves one call of plan: m_plan and m_counts are not cleared, so a second call would add to the
// first one's results.
class DryRun
{
public:
    // Where a script to apply can be read: its file, or nothing when it is not there.
    using Source = std::function<std::optional<QString>(const QString& entry)>;

    DryRun(const Fields& fields, OperationView& view, config::DatabaseConnection& database)
        : m_fields(fields), m_view(view), m_database(database)
    {
    }

    // The offline form: a missing script, or one its folder's manifest refuses, ends the real
    // run before anything is applied.
    void stopAtMissing(const transfer::FolderVerdict* manifest)
    {
        // Only the address of the manifest is kept, so the caller's verdict must live until plan
        // returns.
        m_stopsAtMissing = true;
        m_manifest = manifest;
    }

    // The plan for every entry, in list order, with the checks of the real run. Nothing when a
    // stop was asked for.
    std::optional<Outcome> plan(const QStringList& entries, const Source& source)
    {
        // Names are judged against the real Downloads folder, though the files are read elsewhere,
        // so that the refusals are those of the real run.
        const QString downloads = paths::in(m_fields.mainFolder, QStringLiteral("Downloads"));
        QSet<QString> seen;
        std::optional<QString> stoppedAt;
        for (const QString& entry : entries) {
            // A stop drops the plan made so far: nothing of it is printed.
            if (m_view.stopRequested())
                return std::nullopt;
            // Comes first, so a refused name reaches neither the register nor the source. It is
            // not put into seen either: listed twice, it is refused twice.
            if (const std::optional<QString> why = nameRefusal(downloads, entry)) {
                add(Refused, entry, *why);
                continue;
            }
            // For a list A, B, A the second A becomes a Repeat and is not fetched or counted again
            // under another kind.
            if (seen.contains(entry)) {
                add(Repeat, entry, QStringLiteral("já listado acima; aplicado uma vez"));
                continue;
            }
            seen.insert(entry);
            // Asked before the source, so that a script already in the register is not downloaded.
            // An odbc::Error from here is not caught and ends the simulation before the plan is
            // printed.
            if (rede::isScriptApplied(m_database.link(), scriptKey(entry))) {
                add(Applied, entry);
                continue;
            }
            const std::optional<QString> file = source(entry);
            if (!file) {
                add(Missing, entry);
                // Offline the loop ends here, and later entries do not appear in the plan at all;
                // online the script is only counted and the next one follows.
                if (m_stopsAtMissing) {
                    stoppedAt = entry;
                    break;
                }
                continue;
            }
            // Set by the offline form only. A refusal here ends the plan, unlike a refused name or
            // a NUL character, after which the loop goes on.
            if (m_manifest) {
                if (const auto refusal = signatureRefusal(*m_manifest, entry, *file)) {
                    add(Refused, entry, *refusal);
                    stoppedAt = entry;
                    break;
                }
            }
            const QStringList script = readTextLines(*file);
            if (const std::optional<qsizetype> at = lineWithNul(script))
                add(Refused, entry,
                    QStringLiteral("contém um caractere NUL na linha %1").arg(*at + 1));
            else
                add(Apply, entry, applyNote(script));
        }
        if (stoppedAt) {
            // The real run copies up to here and then ends: nothing of it is applied.
            for (Planned& planned : m_plan) {
                // The counts move along with the kinds, so the summary agrees with the lines above
                // it: two scripts to apply followed by a missing one end as two Held, "0 a
                // aplicar" and "1 ausente(s)".
                if (planned.kind == Apply) {
                    planned.kind = Held;
                    --m_counts[Apply];
                    ++m_counts[Held];
                }
            }
        }
        m_view.appendLine(QStringLiteral(" "));
        for (const Planned& planned : m_plan)
            m_view.appendLine(text(planned));
        m_view.appendLine(QStringLiteral(" "));
        if (stoppedAt)
            m_view.appendLine(QStringLiteral("Simulação: a atualização off-Line pararia em %1; "
                                             "nenhum script seria aplicado.")
                                  .arg(*stoppedAt));
        // Repeat and Held have no number here, so the four figures may add up to less than the
        // entries planned.
        m_view.appendLine(QStringLiteral("Simulação: %1 a aplicar, %2 já aplicado(s), %3 "
                                         "ausente(s), %4 recusado(s).")
                              .arg(m_counts[Apply])
                              .arg(m_counts[Applied])
                              .arg(m_counts[Missing])
                              .arg(m_counts[Refused]));
        if (stoppedAt)
            return Outcome::EndedEarly;
        // Repeats do not spoil the result, and an empty list gives Success with four zeros.
        const bool allThere = m_counts[Missing] == 0 && m_counts[Refused] == 0;
        return allThere ? Outcome::Success : Outcome::SomethingFailed;
    }

private:
    // The values index both m_counts and the words in text(), so a new kind needs a place in each,
    // in the same order.
    enum Kind
    {
        Apply,
        Applied,
        Missing,
        Refused,
        Repeat,
        Held // would be applied, but the run ends before
    };
    struct Planned
    {
        Kind kind;
        QString entry;
        QString note;
    };

    // The one place where entries join the plan, which keeps m_counts in step with it. A refusal
    // is also reported as a failure at once, before the plan is printed.
    void add(Kind kind, const QString& entry, const QString& note = {})
    {
        ++m_counts[kind];
        if (kind == Refused)
            m_view.failure(QStringLiteral("script \"%1\" recusado: %2").arg(entry, note));
        m_plan.push_back({kind, entry, note});
    }

    static QString text(const Planned& planned)
    {
        // Each word is padded to 12 characters, so the script names line up. The accented ones
        // take more bytes than characters, hence fromUtf8.
        static const char* const words[] = {"aplicar     ", "já aplicado ", "ausente     ",
                                            "recusado    ", "repetido    ", "não aplicar "};
        QString text = QString::fromUtf8(words[planned.kind]) + planned.entry;
        if (!planned.note.isEmpty())
            text += QStringLiteral(" (") + planned.note + QLatin1Char(')');
        return text;
    }

    const Fields& m_fields;
    OperationView& m_view;
    config::DatabaseConnection& m_database;
    bool m_stopsAtMissing = false;
    // Not owned; while it is null, plan checks no signatures.
    const transfer::FolderVerdict* m_manifest = nullptr;
    std::vector<Planned> m_plan;
    int m_counts[6] = {};
};

// A dry run records no manifest time either.
class NotRecording
{
public:
    explicit NotRecording(transfer::SignedFolders& signedFolders) : m_signedFolders(signedFolders)
    {
        m_signedFolders.setRecording(false);
    }
    // Runs on early returns and exceptions too. It sets true, not an earlier value, so two of
    // these must not be nested on the same object.
    ~NotRecording() { m_signedFolders.setRecording(true); }
    // A copy's destructor would turn recording back on while the first object still needs it off.
    NotRecording(const NotRecording&) = delete;
    NotRecording& operator=(const NotRecording&) = delete;

private:
    transfer::SignedFolders& m_signedFolders;
};

void begin(const Fields& fields, OperationView& view, const Database& database)
{
    connectDatabase(fields, view, database);
    view.appendLine(notice);
    view.appendLine(QStringLiteral(" "));
}

QStringList readList(OperationView& view, const QString& path)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Lendo Lista de Paths..."));
    return readTextLines(path);
}

} // namespace

Outcome simulateOnline(const Fields& fields, OperationView& view, const Database& database,
                       const transfer::Remote& remote)
{
    // Needs a name: an unnamed object would be destroyed at the end of this statement and
    // recording would be on again for the downloads below.
    const NotRecording notRecording(remote.signedFolders);
    begin(fields, view, database);
    if (!transfer::connectIfFtp(fields, view, remote))
        return Outcome::EndedEarly; // the warning was shown

    // Outside the main folder, and gone at the end: the dry run leaves no file behind.
    const QTemporaryDir temporary;
    // Without this folder there is nowhere to put the list or the scripts, so the simulation ends
    // by exception and not with an Outcome.
    if (!temporary.isValid())
        throw OperationError(QStringLiteral("Não foi possível criar uma pasta temporária para a "
                                            "simulação: %1")
                                 .arg(temporary.errorString()));
    const QString listFile = paths::in(temporary.path(), scriptListName);
    view.appendLine(QStringLiteral("Efetuando Download da Lista de Paths..."));
    // As in the real run, a list that did not come fails to be read with its error.
    transfer::downloadWithRetry(listRemotePath, listFile, fields, view, remote);
    remote.signedFolders.announce(QStringLiteral("downloads/"), fields, view, remote);
    const QStringList entries = readList(view, listFile);
    // Opened before plan starts to download from it. No database lock is taken, as updateOnline
    // does, so the plan holds for the register as it was when read.
    remote.signedFolders.open(scriptsRemoteFolder, fields, view, remote);

    const std::optional<Outcome> outcome =
        DryRun(fields, view, database.connection).plan(entries, [&](const QString& entry) {
            // Reached only for entries with a good name that are neither repeated nor in the
            // register. No local path or a failed download both give nothing, which plan counts as
            // Missing.
            std::optional<QString> local = paths::contained(temporary.path(), entry);
            view.appendLine(QStringLiteral("Baixando... ") + entry);
            if (!local || !transfer::downloadWithRetry(scriptsRemoteFolder + entry, *local, fields,
                                                       view, remote))
                return std::optional<QString>();
            return local;
        });
    return outcome.value_or(Outcome::EndedEarly);
}

Outcome simulateOffline(const Fields& fields, OperationView& view, const Database& database,
                        transfer::SignedFolders& signedFolders)
{
    const NotRecording notRecording(signedFolders);
    // Asked before begin, so that cancelling ends the run without a connection to the database.
    const std::optional<QString> source =
        view.chooseFolder(QStringLiteral("Selecione a Pasta de Destino"));
    if (!source)
        return Outcome::EndedEarly;
    begin(fields, view, database);

    const QString listFile = paths::in(*source, scriptListName);
    if (!paths::fileExists(listFile)) {
        view.failure(QStringLiteral("%1: o arquivo não existe").arg(listFile));
        // Only existence was tested, so there is no error number from a copy to pass on; ENOENT
        // stands for it.
        view.warning(missingListMessage(listFile, ENOENT));
        return Outcome::EndedEarly;
    }
    const transfer::FolderVerdict& manifest =
        offlineManifest(*source, view, signedFolders, database.iniPath);
    if (const std::optional<QString> refusal = listRefusal(manifest, listFile)) {
        view.failure(QStringLiteral("%1 recusado: %2").arg(scriptListName, *refusal));
        view.appendLine(QStringLiteral("Simulação: a atualização off-Line pararia na lista (%1); "
                                       "nenhum script seria aplicado.")
                            .arg(*refusal));
        return Outcome::EndedEarly;
    }
    const QStringList entries = readList(view, listFile);

    DryRun dryRun(fields, view, database.connection);
    // Must come before plan; without it a missing script would not end the plan and no script
    // would be checked against the manifest.
    dryRun.stopAtMissing(&manifest);
    const std::optional<Outcome> outcome = dryRun.plan(entries, [&](const QString& entry) {
        // The script is read where it lies, so plan checks the signature on the source file itself
        // and not on a copy.
        const QString file = paths::in(*source, paths::local(entry));
        if (paths::fileExists(file))
            return std::optional<QString>(file);
        view.failure(QStringLiteral("%1: o arquivo não existe").arg(file));
        return std::optional<QString>();
    });
    return outcome.value_or(Outcome::EndedEarly);
}

} // namespace dbupdate
