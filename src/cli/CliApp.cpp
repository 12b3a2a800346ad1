/*
 * Turns a command line into one operation's run and its exit status. The signing and schedule
 * commands see the raw arguments first; what they leave is parsed into Options, and servidor and
 * provedores are answered without fields, lock or journal. For other names, prepare picks the
 * operation's function and builds a FieldModel from the ini file with the options laid over it.
 * run then takes the main folder's lock, opens the journal around the view, calls the function and
 * prints what the view collected. usageProblem uses the same parsing and preparation without
 * running anything, so an operation's line is judged by the same code.
 */
#include "cli/CliApp.h"

#include "cli/CliView.h"
#include "cli/MirrorCommand.h"
#include "cli/Operations.h"
#include "cli/ScheduleCommand.h"
#include "cli/ServerCommand.h"
#include "cli/SigningCommands.h"
#include "common/FieldModel.h"
#include "common/IniFile.h"
#include "common/MainFormStorage.h"
#include "common/RequiredFolders.h"
#include "fiscal/NFSeProviders.h"
#include "run/JournalHeader.h"
#include "run/JournalView.h"
#include "run/LastScheduledRun.h"
#include "run/OperationFrame.h"
#include "run/OperationLock.h"
#include "run/Session.h"
#include "transfer/KeychainCredentialStore.h"

#include <QDir>

#include <map>
#include <optional>

namespace cli {

namespace {

// Goes to stdout for --help and to stderr after a usage error. Nothing ties this text to the code,
// so a new option or exit status has to be added in both.
const char* const kUsage =
    "Uso: centralvelor-cli [opções de campo] OPERAÇÃO [ARG]\n"
    "     centralvelor-cli --help\n"
    "\n"
    "Operações:\n"
    "  banco-online              atualiza o banco de dados pelo servidor de arquivos\n"
    "  banco-offline PASTA       atualiza o banco de dados com os arquivos de PASTA\n"
    "    --simular               só mostra o que cada script teria (aplicar, já aplicado,\n"
    "                            ausente), sem executar nem gravar nada\n"
    "  atualizar                 instala ou atualiza o aplicativo\n"
    "  asx-nfe                   instala o pacote NF-e (ASX)\n"
    "  acbr-nfe                  instala o pacote NF-e (ACBr)\n"
    "  acbr-nfse [PROVEDOR]      instala o pacote NFS-e (ACBr); sem PROVEDOR, todos;\n"
    "                            \"/\" pode substituir \"\\\" (Actcon/2.02)\n"
    "  acbr-mdfe                 instala o pacote MDF-e (ACBr)\n"
    "  auxiliares                atualiza os pacotes auxiliares\n"
    "  provedores                lista os provedores de NFS-e, um por linha\n"
    "  espelhar DESTINO [--aplicacoes A,B]\n"
    "                            copia do servidor de arquivos para a pasta DESTINO (o espelho\n"
    "                            do escritório) as aplicações (todas, sem --aplicacoes), as\n"
    "                            listas e seus pacotes, os scripts e os manifestos assinados;\n"
    "                            uma pasta só é trocada inteira e conferida\n"
    "  servidor SECAO [--host H] [--porta P] [--usuario U] [--url URL]\n"
    "                            grava um servidor de arquivos; a senha vem da entrada padrão\n"
    "                            (num terminal, é pedida sem eco)\n"
    "                            ServidorDownload --url também aceita uma pasta (o espelho\n"
    "                            do escritório): \\\\servidor\\CentralVELOR, Z:\\Espelho, "
    "file://...\n"
    "    --tls Nao|Tentar|Exigir  --certificado SHA256\n"
    "                            FTP com TLS; o certificado conferido pelo seu SHA-256\n"
    "  servidor Proxy [--modo Sistema|Nenhum|Manual] [--endereco HOST:PORTA] [--usuario U]\n"
    "                 [--ftp Sim|Nao]\n"
    "                            grava o proxy; com --usuario, a senha vem da entrada padrão\n"
    "\n"
    "Agendamento (no agendador do sistema: Linux, timer do systemd do usuário; Windows,\n"
    "Agendador de Tarefas):\n"
    "  agendar [--hora HH:MM] [--dias DIAS] -- OPERACOES\n"
    "                            agenda as OPERACOES (por exemplo: atualizar banco-online), uma\n"
    "                            após a outra, com esta pasta principal, este aplicativo e estas\n"
    "                            configurações; HH:MM: 02:00 se não for dada; DIAS: seg, ter, "
    "qua,\n"
    "                            qui, sex, sab, dom separados por vírgula, intervalos (seg-sex),\n"
    "                            uteis ou todos (o padrão); um agendamento por pasta principal\n"
    "  agendar --listar          mostra os agendamentos\n"
    "  agendar --remover         remove o agendamento da pasta principal\n"
    "  agendada -- OPERACOES     o que o agendador executa: sem perguntas; a atualização espera\n"
    "                            os programas abertos ([Agendamento] EsperaProgramas, segundos)\n"
    "\n"
    "Do fabricante (assinatura dos pacotes):\n"
    "  chave-nova ARQUIVO        cria um par de chaves; a senha é pedida sem eco num terminal\n"
    "                            ou lida da entrada padrão; imprime a chave pública\n"
    "  assinar --chave ARQUIVO PASTA\n"
    "                            grava SHA256SUMS e SHA256SUMS.minisig em cada pasta de PASTA\n"
    "\n"
    "Opções de campo:\n"
    "  --pasta-principal DIR  --sistema N  --servidor N  --nomeada  --pasta-inicio DIR\n"
    "  --nome-instalacao NOME  --pasta-fiscal DIR  --pasta-schemas DIR\n"
    "  --atalho-programas  --sem-atalho-programas  --atalho-desktop  --sem-atalho-desktop\n"
    "\n"
    "Ctrl+C ou SIGTERM param a operação no próximo ponto seguro (situação 2).\n"
    "Situação: 0 tudo certo, 1 algo falhou, 2 terminou antes do fim, 3 outra atualização em\n"
    "andamento na pasta principal (nada feito), 64 uso errado.\n";

// Thrown where the command line is refused, with the text to show. It does not derive from
// std::exception, so a handler must name this type: run turns it into exitUsage, usageProblem into
// its return value.
struct UsageError
{
    QString message;
};

struct Options
{
    // Keyed by the option as typed, dashes included; giving an option twice keeps the last value.
    std::map<QString, QString> values; // field options with a value
    bool help = false;
    bool named = false;
    std::optional<bool> startMenu; // as the ini has it unless given
    std::optional<bool> desktop;
    QStringList positional;
    std::map<QString, QString> serverValues; // servidor's own options
    bool simulate = false;                   // --simular: the dry run
};

// Options that take the next argument as their value. parse and commandIndex both read this list;
// an option known to parse alone would make commandIndex mistake its value for the command.
const QStringList kValueOptions = {
    QStringLiteral("--pasta-principal"), QStringLiteral("--sistema"),
    QStringLiteral("--servidor"),        QStringLiteral("--pasta-inicio"),
    QStringLiteral("--nome-instalacao"), QStringLiteral("--pasta-fiscal"),
    QStringLiteral("--pasta-schemas"),   QStringLiteral("--aplicacoes")};
const QStringList kServerOptions = {
    QStringLiteral("--host"), QStringLiteral("--porta"),    QStringLiteral("--usuario"),
    QStringLiteral("--url"),  QStringLiteral("--tls"),      QStringLiteral("--certificado"),
    QStringLiteral("--modo"), QStringLiteral("--endereco"), QStringLiteral("--ftp")};

Options parse(const QStringList& arguments)
{
    Options options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Worked out again for each argument, because the answer changes midway: in "--sistema 3
        // servidor Proxy --modo Nenhum", --sistema is looked up in kValueOptions and --modo in
        // kServerOptions.
        const bool isServer = !options.positional.isEmpty() &&
                              options.positional.first() == QLatin1String("servidor");
        const QStringList& valued = isServer ? kServerOptions : kValueOptions;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Reading stops here, so faults later in the line go unreported; one met earlier has
            // already thrown.
            options.help = true;
            return options;
        }
        // The next argument is the value even when it starts with dashes: "--sistema --nomeada"
        // stores "--nomeada" as the system, which index then refuses as no number.
        if (valued.contains(arg)) {
            if (i + 1 >= arguments.size())
                throw UsageError{QStringLiteral("a opção %1 precisa de um valor").arg(arg)};
            // An unset variable of a scheduled task: never the root of the disk.
            if (arg.startsWith(QLatin1String("--pasta-")) && arguments[i + 1].trimmed().isEmpty())
                throw UsageError{QStringLiteral("a opção %1 não pode ser vazia").arg(arg)};
            (isServer ? options.serverValues : options.values)[arg] = arguments[++i];
        } else if (!isServer && arg == QLatin1String("--simular")) {
            options.simulate = true;
        } else if (!isServer && arg == QLatin1String("--nomeada")) {
            options.named = true;
        } else if (!isServer && arg == QLatin1String("--atalho-programas")) {
            options.startMenu = true;
        } else if (!isServer && arg == QLatin1String("--sem-atalho-programas")) {
            options.startMenu = false;
        } else if (!isServer && arg == QLatin1String("--atalho-desktop")) {
            options.desktop = true;
        } else if (!isServer && arg == QLatin1String("--sem-atalho-desktop")) {
            options.desktop = false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("opção desconhecida: %1").arg(arg)};
        } else {
            options.positional << arg;
        }
    }
    return options;
}

// The value of a numeric option, both bounds included. The option must have been given: at()
// throws std::out_of_range for a missing name, which is no UsageError, so callers ask has() first.
// With bounds 0 and 2, "2" passes while "3", "-1" and "x" are refused.
int index(const Options& options, const QString& name, int lowest, int highest)
{
    bool ok = false;
    const int value = options.values.at(name).toInt(&ok);
    if (!ok || value < lowest || value > highest)
        throw UsageError{
            QStringLiteral("%1 deve ser um número de %2 a %3").arg(name).arg(lowest).arg(highest)};
    return value;
}

// Field options in the order the window's handlers would run them.
void applyFieldOptions(const Options& options, FieldModel& model)
{
    const auto has = [&](const char* name) {
        return options.values.count(QLatin1String(name)) > 0;
    };
    const auto value = [&](const char* name) { return options.values.at(QLatin1String(name)); };

    // Checked before the first setter, so that these two are not silently dropped: the block that
    // applies them runs only with --nomeada.
    if ((has("--pasta-inicio") || has("--nome-instalacao")) && !options.named)
        throw UsageError{QStringLiteral("--pasta-inicio e --nome-instalacao exigem --nomeada")};

    if (has("--pasta-principal"))
        model.setMainFolder(value("--pasta-principal"));
    if (has("--sistema"))
        model.setSystemIndex(index(options, QStringLiteral("--sistema"), 0, 9));
    // Runs once, after both setters, so the selection is handled with the new folder and system
    // already in place.
    if (has("--pasta-principal") || has("--sistema"))
        model.applicationSelected();

    if (options.named) {
        // The type is chosen first and the typed folder and name are set after it, so what this
        // handler does to those fields cannot replace them.
        model.installationTypeChosen(1);
        if (has("--pasta-inicio")) {
            model.setStartupFolder(value("--pasta-inicio"));
            model.startupFolderLeft();
        }
        // A typed name is set after startupFolderLeft has run, so it is the last one written in
        // this block. Without one, the handler runs on the name the model already holds.
        if (has("--nome-instalacao"))
            model.setInstallName(value("--nome-instalacao"));
        else
            model.installNameEntered();
    }

    if (has("--servidor"))
        model.setServerIndex(index(options, QStringLiteral("--servidor"), 0, 2));
    if (has("--pasta-fiscal"))
        model.setFiscalFolder(value("--pasta-fiscal"));
    if (has("--pasta-schemas"))
        model.setSchemasFolder(value("--pasta-schemas"));
    // Tests whether the option was given, not its value: --sem-atalho-programas stores false,
    // which still enters here and turns the shortcut off, while an empty optional keeps what the
    // model has.
    if (options.startMenu)
        model.setStartMenuShortcut(*options.startMenu);
    if (options.desktop)
        model.setDesktopShortcut(*options.desktop);
}

// The dialog's entry for what was typed: "/" may stand for "\", which an unquoted
// argument loses in most shells.
QString providerEntry(const QString& typed)
{
    // "Actcon/2.02" becomes "Actcon\2.02" and must then equal an entry of the list exactly, letter
    // case included. The error quotes the argument as it was typed.
    QString entry = typed;
    entry.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!fiscal::nfseProviderEntries().contains(entry))
        throw UsageError{QStringLiteral("provedor desconhecido: %1 (os provedores aceitos, um por "
                                        "linha: centralvelor-cli provedores)")
                             .arg(typed)};
    return entry;
}

// The operation's name as the window's toolbar shows it, for the journal (espelhar, which the
// window has not, a name of its own).
QString toolbarCaption(const QString& command)
{
    static const std::map<QString, QString> captions = {
        {QStringLiteral("banco-online"), QStringLiteral("on-Line")},
        {QStringLiteral("banco-offline"), QStringLiteral("off-Line")},
        {QStringLiteral("atualizar"), QStringLiteral("Atualizar")},
        {QStringLiteral("asx-nfe"), QStringLiteral("ASX NF-e")},
        {QStringLiteral("acbr-nfe"), QStringLiteral("ACBe NF-e")},
        {QStringLiteral("acbr-nfse"), QStringLiteral("ACBe NFS-e")},
        {QStringLiteral("acbr-mdfe"), QStringLiteral("ACBe MDF-e")},
        {QStringLiteral("auxiliares"), QStringLiteral("Auxiliares")},
        {QStringLiteral("espelhar"), QStringLiteral("Espelhar")}};
    const auto found = captions.find(command);
    return found != captions.end() ? found->second : command;
}

// An operation's command line made ready to run: what it runs, with which argument and fields.
struct Prepared
{
    QString name;
    CliOperation::Run chosen;
    QString argument;
    FieldModel model;
};

// Throws UsageError on the first problem found. The ini file is read only once the operation and
// its argument have passed; the field options are checked after that, while they are put into the
// filled model.
Prepared prepare(const Options& options, const QString& iniPath, const QString& workingDirectory)
{
    if (options.positional.isEmpty())
        throw UsageError{QStringLiteral("falta a operação")};
    const QString name = options.positional.first();
    const QStringList rest = options.positional.mid(1);
    const CliOperation* operation = findCliOperation(name);
    if (!operation)
        throw UsageError{QStringLiteral("operação desconhecida: %1").arg(name)};
    // An argument that is neither Required nor None is optional. So Required wants exactly one,
    // None wants none, and the rest take none or one.
    const bool required = operation->argument == CliOperation::Argument::Required;
    const bool allowed = operation->argument != CliOperation::Argument::None;
    if ((required && rest.isEmpty()) || (!allowed && !rest.isEmpty()) || rest.size() > 1)
        throw UsageError{QStringLiteral("argumentos errados para %1").arg(name)};
    if (!operation->run)
        throw UsageError{QStringLiteral("a operação %1 ainda não está disponível").arg(name)};
    // A blank string still counts as one argument, so the count above lets it pass, as with a
    // script's unset variable in quotes.
    if (name == QLatin1String("banco-offline") && rest.first().trimmed().isEmpty())
        throw UsageError{QStringLiteral("a PASTA de banco-offline não pode ser vazia")};
    // operation->run is known to be set by now, so an empty chosen can only come from findDryRun,
    // for an operation without a dry run.
    CliOperation::Run chosen = options.simulate ? findDryRun(name) : operation->run;
    if (!chosen)
        throw UsageError{QStringLiteral("--simular vale só para banco-online e banco-offline")};
    const bool mirror = name == QLatin1String("espelhar");
    // Made absolute further down, an empty DESTINO would name the working directory itself.
    if (mirror && rest.first().trimmed().isEmpty())
        throw UsageError{QStringLiteral("o DESTINO de espelhar não pode ser vazio")};
    if (const auto applications = options.values.find(QStringLiteral("--aplicacoes"));
        applications != options.values.end()) {
        if (!mirror)
            throw UsageError{QStringLiteral("--aplicacoes vale só para espelhar")};
        QString problem;
        const auto run = mirrorRun(applications->second, &problem);
        if (!run)
            throw UsageError{problem};
        chosen = *run;
    }

    // The argument depends on the operation: acbr-nfse gets the checked provider entry, espelhar
    // an absolute path, the others the text as typed, or an empty string when there is none. With
    // the working directory /srv, "espelhar copia" gets /srv/copia.
    Prepared prepared{name,
                      chosen,
                      name == QLatin1String("acbr-nfse") && !rest.isEmpty()
                          ? providerEntry(rest.first())
                      : mirror ? QDir(workingDirectory).absoluteFilePath(rest.first())
                               : rest.value(0),
                      {}};
    mainform::startUp(IniFile(iniPath), prepared.model);
    applyFieldOptions(options, prepared.model);
    // Asked after the options are in, so a folder the ini file lacks can still come from the
    // command line. The returned text is the error message itself; empty means there is nothing to
    // refuse.
    const QString empty = requiredfolders::emptyOne(prepared.model.fields(), operation->folders);
    if (!empty.isEmpty())
        throw UsageError{empty};
    return prepared;
}

// How long a scheduled update waits for open programs: [Agendamento] EsperaProgramas, in
// seconds.
std::chrono::seconds programWait(const QString& iniPath)
{
    bool ok = false;
    const int seconds = IniFile(iniPath)
                            .readString(QStringLiteral("Agendamento"),
                                        QStringLiteral("EsperaProgramas"), QStringLiteral("900"))
                            .trimmed()
                            .toInt(&ok);
    // Text that is no number and negative values fall back to 900, while 0 is kept: "60" gives 60
    // seconds, "-5" and "abc" give 900.
    return std::chrono::seconds(ok && seconds >= 0 ? seconds : 900);
}

} // namespace

int usageError(Streams& streams, const QString& message)
{
    streams.err << "centralvelor-cli: " << message << "\n\n" << kUsage;
    streams.err.flush();
    return exitUsage;
}

// Skips a valued option together with the argument after it, so that the value is not taken for
// the command: for "--sistema 3 atualizar" the answer is 2. It reports no errors; unknown options
// with two dashes are simply passed over.
int commandIndex(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        if (kValueOptions.contains(arguments[i]))
            ++i;
        else if (!arguments[i].startsWith(QLatin1String("--")) &&
                 arguments[i] != QLatin1String("-h"))
            return i;
    }
    return -1;
}

// Takes no lock, opens no journal and calls no operation. fields may be null; it is written only
// after the last check, so a refused line leaves it untouched.
QString usageProblem(const QStringList& arguments, const QString& workingDirectory, Fields* fields)
{
    try {
        const Options options = parse(arguments);
        // parse gives up at --help, so what follows it was not looked at and the line cannot be
        // approved.
        if (options.help)
            return QStringLiteral("--help não vale aqui");
        const QString iniPath =
            mainform::settingsPath(workingDirectory, QStringLiteral("CentralVELOR"));
        if (options.positional.isEmpty()) { // the field options alone
            FieldModel model;
            mainform::startUp(IniFile(iniPath), model);
            applyFieldOptions(options, model);
            if (fields)
                *fields = model.fields();
            return QString();
        }
        const Prepared prepared = prepare(options, iniPath, workingDirectory);
        if (fields)
            *fields = prepared.model.fields();
        return QString();
    } catch (const UsageError& error) {
        return error.message;
    }
}

int run(const QStringList& arguments, const QString& workingDirectory, Streams streams)
{
    const QString iniPath =
        mainform::settingsPath(workingDirectory, QStringLiteral("CentralVELOR"));
    // This and the schedule commands must come before parse, which would refuse their options,
    // such as --chave or --hora, as unknown. An empty result means that the arguments were not
    // theirs.
    if (const auto status = runSigningCommand(arguments, streams))
        return *status;
    if (const auto status = runScheduleCommand(arguments, workingDirectory, streams))
        return *status;
    try {
        const Options options = parse(arguments);
        if (options.help) {
            streams.out << kUsage;
            streams.out.flush();
            return 0;
        }
        // prepare makes this check too, but first() below must not be called on an empty list.
        if (options.positional.isEmpty())
            throw UsageError{QStringLiteral("falta a operação")};
        const QString name = options.positional.first();
        const QStringList rest = options.positional.mid(1);

        if (name == QLatin1String("servidor")) {
            const ServerCommandParse parsed = parseServerCommand(rest, options.serverValues);
            if (!parsed.command)
                throw UsageError{parsed.problem};
            transfer::KeychainCredentialStore store;
            return runServerCommand(*parsed.command, iniPath, streams.in, streams.out, streams.err,
                                    store, streams.readHidden);
        }
        if (name == QLatin1String("provedores")) {
            if (!rest.isEmpty())
                throw UsageError{QStringLiteral("provedores não leva argumentos")};
            for (const QString& entry : fiscal::nfseProviderEntries())
                streams.out << entry << "\n";
            streams.out.flush();
            return 0;
        }

        // Throws before the lock and the journal exist, so a usage error is not journalled.
        const Prepared prepared = prepare(options, iniPath, workingDirectory);
        const Fields fields = prepared.model.fields();
        const QString& argument = prepared.argument;

        const QString provider = name == QLatin1String("acbr-nfse")
                                     ? (argument.isEmpty() ? QStringLiteral("Todos") : argument)
                                     : QString();
        // A dry run and a scheduled run mark their caption, so the journal tells them from
        // ordinary ones: banco-online with --simular is written as "on-Line (simulação)".
        const QString caption = toolbarCaption(name) +
                                (options.simulate ? QStringLiteral(" (simulação)") : QString()) +
                                (streams.scheduled ? scheduledrun::kMark : QString());
        QStringList header = journalheader::fields(fields, iniPath, provider);
        if (streams.scheduled)
            header << scheduledrun::partField(streams.scheduled->runStarted,
                                              streams.scheduled->index, streams.scheduled->count);

        // Declared before the session, view and journal, so it is destroyed after them and
        // outlives the journal's last write. The folder locked is the one in the final fields,
        // options included.
        OperationLock lock;
        if (!lock.take(fields.mainFolder)) {
            streams.err << "Aviso: " << OperationLock::busyText() << "\n";
            streams.err.flush();
            if (streams.scheduled) { // nobody reads stderr: the journal says why nothing was done
                // The warning has already gone to stderr, so this journal is given a view that
                // writes into a local string, which is dropped. The journal records EndedEarly,
                // while the caller gets exitBusy.
                QString said;
                QTextStream nowhere(&said);
                CliView unseen(nowhere, false);
                JournalView busy(unseen, fields.mainFolder, caption, header);
                busy.warning(OperationLock::busyText());
                busy.finish(Outcome::EndedEarly);
            }
            return exitBusy;
        }

        Session session(iniPath);
        CliView view(streams.err, streams.errIsTerminal, streams.stopRequested);
        if (streams.scheduled)
            view.setProgramWait(programWait(iniPath));
        JournalView journal(view, fields.mainFolder, caption, header);
        // A main folder the operation makes gets its lock at once; when a run of another
        // computer took it first, this one stops.
        view.onFolderMade([&] {
            // requestStop only raises a flag: the operation goes on until it next asks
            // stopRequested, which then marks the stop as heard and so makes the status 2.
            if (!lock.holdMadeFolder()) {
                journal.warning(OperationLock::busyText());
                view.requestStop();
            }
        });
        const Outcome outcome = frame::run(
            journal, [&] { return prepared.chosen(fields, argument, view, journal, session); });
        // A stop the operation acted on ended it early, whatever it reached; one that came
        // when nothing was left to stop (the commit's last file) leaves a finished run as it
        // ended.
        const int status = view.stopHeard() ? 2 : static_cast<int>(outcome);
        // The exit status and the journal's outcome are the same number, so Outcome's values must
        // stay equal to the statuses in the usage text.
        const bool journalWritten = journal.finish(static_cast<Outcome>(status));
        // The progress line has no newline at its end; going back to column one and erasing it
        // keeps the log from being printed after its remains.
        if (streams.errIsTerminal) {
            streams.err << "\r\033[K";
            streams.err.flush();
        }
        // Held back until now because clearLog and appendToLastLine can still change the lines
        // during the run.
        for (const QString& line : view.log())
            streams.out << line << "\n";
        streams.out.flush();
        for (const QString& line : view.closingLines())
            streams.err << line << "\n";
        const QString journalPath = QDir::toNativeSeparators(journal.path());
        // A run that succeeded and was fully journalled says nothing about the journal. A failed
        // or early one names the file, a partly written journal is named with (incompleto)
        // whatever the status, and one that could not be written gives its problem. None of this
        // changes the exit status.
        if (!journalWritten)
            streams.err << "Diário não gravado: " << journal.problem() << "\n";
        if (journal.partlyWritten())
            streams.err << "Diário: " << journalPath << " (incompleto)\n";
        else if (journalWritten && status != 0)
            streams.err << "Diário: " << journalPath << "\n";
        streams.err.flush();
        return status;
    } catch (const UsageError& error) {
        return usageError(streams, error.message);
    }
}

} // namespace cli
