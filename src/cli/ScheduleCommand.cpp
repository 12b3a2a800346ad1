/*
 * Serves both ends of a scheduled run: agendar turns options and operations into a scheduler
 * entry, and agendada is the command that entry starts. Registration writes an argument list in
 * the shape runScheduled reads back: field options, agendada, then "--" before each operation.
 * Both ends go through checkedOperations, so what was valid at registration is checked again at
 * the run. Wrong input is thrown as a Problem and becomes a usage error in runScheduleCommand,
 * while scheduler failures become exit codes.
 */
#include "cli/ScheduleCommand.h"

#include "cli/Operations.h"
#include "common/Fields.h"
#include "platform/Scheduler.h"
#include "run/OperationLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace cli {

namespace {

// nameFor starts an entry's name with this and list asks for entries by it, so the two must agree.
const QString kPrefix = QStringLiteral("CentralVELOR-agenda-");
// Stored in the arguments of each registered entry; if it changed, entries already in the
// scheduler would start a command that runScheduleCommand no longer recognises.
const QString kRunCommand = QStringLiteral("agendada");
// Monday first, index 0 to 6 for days 1 to 7, in step with kLongDays. The words must stay lower
// case and unaccented, since dayNumber compares them with text folded by plain.
const char* const kShortDays[] = {"seg", "ter", "qua", "qui", "sex", "sab", "dom"};
const char* const kLongDays[] = {"segunda", "terca",  "quarta", "quinta",
                                 "sexta",   "sabado", "domingo"};

struct Problem
{
    QString message;
};

// Lower case, without accents: "Sábado" is "sabado".
QString plain(const QString& text)
{
    // Form D splits an accented letter into its base and a combining mark, and the marks are then
    // left out: "ç" becomes "c" plus a cedilla, so "Terça" gives "terca".
    QString folded;
    for (const QChar c : text.trimmed().toLower().normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    return folded;
}

// 1 Monday ... 7 Sunday; 0 for what is no day.
int dayNumber(QString text)
{
    text = plain(text);
    if (text.endsWith(QLatin1String("-feira")))
        text.chop(6);
    for (int d = 0; d < 7; ++d)
        if (text == QLatin1String(kShortDays[d]) || text == QLatin1String(kLongDays[d]))
            return d + 1;
    return 0;
}

// Returns the days sorted and without repeats, or throws: "qua,seg-ter,seg" is gathered as 3, 1,
// 2, 1 and returned as 1, 2, 3. An empty item, as in "seg,,ter", is refused because it is neither
// a day nor a range.
QList<int> parseDays(const QString& given)
{
    const QString text = plain(given);
    if (text == QLatin1String("todos"))
        return {1, 2, 3, 4, 5, 6, 7};
    if (text == QLatin1String("uteis"))
        return {1, 2, 3, 4, 5};
    const Problem wrong{
        QStringLiteral("--dias: \"%1\" não é uma lista de dias (use seg, ter, qua, qui, sex, sab, "
                       "dom separados por vírgula, intervalos como seg-sex, uteis ou todos)")
            .arg(given)};
    QList<int> days;
    for (const QString& item : text.split(QLatin1Char(','))) {
        // A whole item is tried as a day before it is split, or the hyphen of "segunda-feira"
        // would be taken for a range.
        if (const int day = dayNumber(item)) {
            days << day;
            continue;
        }
        const QStringList ends = item.split(QLatin1Char('-'));
        const int first = ends.size() == 2 ? dayNumber(ends[0]) : 0;
        const int last = ends.size() == 2 ? dayNumber(ends[1]) : 0;
        if (!first || !last)
            throw wrong;
        // For sex-seg the steps are 5, 6, 7, then 7 % 7 + 1 = 1, where it stops. Both ends must be
        // within 1 to 7 here: a last of 0 would never be met and the loop would not end.
        for (int day = first;; day = day % 7 + 1) { // sex-seg goes round the weekend
            days << day;
            if (day == last)
                break;
        }
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

QTime parseTime(const QString& text)
{
    // One or two digits for the hour, two for the minute: "7:05" passes, "7:5" does not. The form
    // lets "24:00" through, but QTime makes it invalid; the default QTime of a failed match is
    // invalid too, so one test covers both.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d\\d)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    const QTime time =
        match.hasMatch() ? QTime(match.captured(1).toInt(), match.captured(2).toInt()) : QTime();
    if (!time.isValid())
        throw Problem{
            QStringLiteral("--hora deve ser HH:MM, de 00:00 a 23:59 (foi dado \"%1\")").arg(text)};
    return time;
}

// Takes days from 1 to 7 without repeats, as parseDays gives them: seven entries are read as the
// whole week, and day - 1 indexes the names.
QString daysText(const QList<int>& days)
{
    if (days.size() == 7)
        return QStringLiteral("todos os dias");
    QStringList names;
    for (const int day : days)
        names << QString::fromLatin1(kShortDays[day - 1]);
    return names.join(QStringLiteral(", "));
}

// Every operation of the CLI, the office mirror's refresh (espelhar) among them.
bool isOperation(const QString& name)
{
    return findCliOperation(name) != nullptr;
}

const QString kMirror = QStringLiteral("espelhar");
const QString kApplications = QStringLiteral("--aplicacoes");

// OPERACOES: each operation's name starts it, followed by its argument; "--" may part them.
// espelhar keeps its own --aplicacoes, which belongs to no other operation of the run.
std::vector<QStringList> splitOperations(const QStringList& tokens)
{
    std::vector<QStringList> operations;
    QStringList current;
    // Ends the operation being gathered; with none open it adds nothing, so a leading or doubled
    // "--" makes no empty operation.
    const auto close = [&] {
        if (!current.isEmpty())
            operations.push_back(current);
        current.clear();
    };
    // A token equal to an operation's name starts a new operation even where an argument could
    // stand. So "banco-offline D:/sql atualizar -- acbr-nfse X" gives three: banco-offline with
    // its folder, atualizar alone, and acbr-nfse with X.
    for (int i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        if (token == QLatin1String("--")) {
            close();
        } else if (token == kApplications && current.value(0) == kMirror) {
            // Reached just while espelhar is open, as value(0) is an empty string when nothing is.
            // The value is taken whatever it looks like, and ++i keeps the loop from reading it
            // again as a token.
            if (i + 1 >= tokens.size())
                throw Problem{QStringLiteral("a opção %1 precisa de um valor").arg(token)};
            current << token << tokens[++i];
        } else if (token.startsWith(QLatin1String("--"))) {
            throw Problem{
                QStringLiteral("as opções vêm antes de agendar, não entre as operações: %1")
                    .arg(token)};
        } else if (isOperation(token)) {
            close();
            current << token;
        } else if (current.isEmpty()) {
            throw Problem{QStringLiteral("operação que não pode ser agendada: %1 (as operações: "
                                         "banco-online, banco-offline PASTA, atualizar, asx-nfe, "
                                         "acbr-nfe, acbr-nfse [PROVEDOR], acbr-mdfe, auxiliares, "
                                         "espelhar DESTINO [--aplicacoes A,B])")
                              .arg(token)};
        } else {
            current << token;
        }
    }
    close();
    if (operations.empty())
        throw Problem{QStringLiteral("faltam as operações depois de --")};
    return operations;
}

// The operations checked as a run of each would check them, with the field options before
// them; a folder given to banco-offline or espelhar as the scheduler will find it.
std::vector<QStringList> checkedOperations(const QStringList& fieldOptions,
                                           const QStringList& tokens,
                                           const QString& workingDirectory)
{
    std::vector<QStringList> operations = splitOperations(tokens);
    for (QStringList& operation : operations) {
        const bool takesFolder =
            operation.first() == QLatin1String("banco-offline") || operation.first() == kMirror;
        // A relative folder is joined to the working folder: "sql/../novo" from C:/base becomes
        // C:/base/novo. An absolute path keeps its place, so the second pass at the run changes
        // nothing. A missing or blank argument, or an option in its place, is left for
        // usageProblem to judge.
        if (takesFolder && operation.size() >= 2 && !operation[1].startsWith(QLatin1String("--")) &&
            !operation[1].trimmed().isEmpty())
            operation[1] = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(operation[1]));
        const QString problem = usageProblem(fieldOptions + operation, workingDirectory, nullptr);
        if (!problem.isEmpty())
            throw Problem{problem};
    }
    return operations;
}

// The name depends on the main folder alone, so registering and removing reach the same entry
// whatever its operations, days or time.
QString nameFor(const QString& mainFolder)
{
    return kPrefix + OperationLock::keyOf(mainFolder).left(12);
}

Fields fieldsOf(const QStringList& fieldOptions, const QString& workingDirectory)
{
    Fields fields;
    const QString problem = usageProblem(fieldOptions, workingDirectory, &fields);
    if (!problem.isEmpty())
        throw Problem{problem};
    return fields;
}

QString shown(const QString& argument)
{
    return argument.isEmpty() || argument.contains(QLatin1Char(' '))
               ? QLatin1Char('"') + argument + QLatin1Char('"')
               : argument;
}

// Everything is checked before registerRun, so a usage problem leaves the scheduler as it was.
// Returns 0 when registered and 2 when registering fails.
int registerOperations(const QStringList& fieldOptions, const QTime& time, const QList<int>& days,
                       const QStringList& tokens, const QString& workingDirectory, Streams& streams)
{
    const std::vector<QStringList> operations =
        checkedOperations(fieldOptions, tokens, workingDirectory);
    const Fields fields = fieldsOf(fieldOptions, workingDirectory);
    // The run keeps the main folder and application of now, whatever the window picks later.
    QStringList arguments = fieldOptions;
    if (!fieldOptions.contains(QStringLiteral("--pasta-principal")))
        arguments << QStringLiteral("--pasta-principal") << fields.mainFolder;
    if (!fieldOptions.contains(QStringLiteral("--sistema")))
        arguments << QStringLiteral("--sistema") << QString::number(fields.systemIndex);
    arguments << kRunCommand;
    QStringList names;
    for (const QStringList& operation : operations) {
        // Each operation gets its own "--" even if the user gave none: "banco-online atualizar" is
        // stored as agendada -- banco-online -- atualizar. runScheduled needs the first one, and
        // list tells the operations apart by them.
        arguments << QStringLiteral("--") << operation;
        names << operation.join(QLatin1Char(' '));
    }

    platform::ScheduledRun run;
    run.name = nameFor(fields.mainFolder);
    run.description =
        QStringLiteral("Central de Atualizações: %1 (%2)")
            .arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(fields.mainFolder));
    run.program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    run.arguments = arguments;
    run.workingFolder = QDir::toNativeSeparators(QDir(workingDirectory).absolutePath());
    run.time = time;
    run.days = days;
    // The folder and system number added above are tested along with what was typed, and so is the
    // program's path.
    for (const QString& argument : QStringList{run.program} + run.arguments)
        if (const QString why = platform::unschedulable(argument); !why.isEmpty())
            throw Problem{
                QStringLiteral("\"%1\" não pode ir para o agendador: %2").arg(argument, why)};
    if (const QString why = platform::unschedulableFolder(run.workingFolder); !why.isEmpty())
        throw Problem{QStringLiteral("a pasta de trabalho \"%1\" não pode ir para o agendador: %2")
                          .arg(run.workingFolder, why)};

    QString why;
    if (!platform::registerRun(run, &why)) {
        streams.err << "Erro: Não foi possível agendar: " << why << "\n";
        streams.err.flush();
        return 2;
    }
    streams.out << "Agendado: " << names.join(QStringLiteral(", ")) << "; " << daysText(days)
                << " às " << time.toString(QStringLiteral("HH:mm")) << ".\n"
                << "Pasta principal: " << QDir::toNativeSeparators(fields.mainFolder) << "\n"
                << "Registrado em: " << platform::placeOf(run.name) << "\n";
    streams.out.flush();
    return 0;
}

// Returns 0, or 1 with a warning when reading the entries reported a problem; those that were read
// are still printed first.
int list(Streams& streams)
{
    QString why;
    const std::vector<platform::ScheduledRun> runs = platform::registeredRuns(kPrefix, &why);
    // With a problem reported, an empty list does not prove that nothing is scheduled, so the
    // message is held back.
    if (runs.empty() && why.isEmpty())
        streams.out << "Nenhuma execução agendada.\n";
    for (const platform::ScheduledRun& run : runs) {
        const int at = commandIndex(run.arguments);
        QStringList operations;
        // Rebuilds the operations from the stored arguments: each "--" opens a new text and the
        // words after it are joined by spaces. Words before the first "--" have no text to join
        // and are passed over.
        for (const QString& argument : run.arguments.mid(at + 1))
            if (argument == QLatin1String("--"))
                operations << QString();
            else if (!operations.isEmpty())
                operations.last() +=
                    (operations.last().isEmpty() ? QString() : QStringLiteral(" ")) +
                    shown(argument);
        const int folderAt = int(run.arguments.indexOf(QStringLiteral("--pasta-principal")));
        QStringList command{shown(run.program)};
        for (const QString& argument : run.arguments)
            command << shown(argument);
        streams.out << run.name << ": " << daysText(run.days) << " às "
                    << run.time.toString(QStringLiteral("HH:mm")) << "\n"
                    << "  Operações: " << operations.join(QStringLiteral(", ")) << "\n"
                    << "  Pasta principal: "
                    << QDir::toNativeSeparators(run.arguments.value(folderAt + 1)) << "\n"
                    << "  Pasta de trabalho: " << run.workingFolder << "\n"
                    << "  Comando: " << command.join(QLatin1Char(' ')) << "\n"
                    << "  Registrado em: " << platform::placeOf(run.name) << "\n";
    }
    streams.out.flush();
    if (why.isEmpty())
        return 0;
    streams.err << "Aviso: " << why << "\n";
    streams.err.flush();
    return 1;
}

int remove(const QStringList& fieldOptions, const QString& workingDirectory, Streams& streams)
{
    const Fields fields = fieldsOf(fieldOptions, workingDirectory);
    const QString folder = QDir::toNativeSeparators(fields.mainFolder);
    QString why;
    // An entry that is not there counts as success and gives 0; a failed removal gives 2.
    switch (platform::removeRun(nameFor(fields.mainFolder), &why)) {
    case platform::Removal::Removed:
        streams.out << "Agendamento removido: pasta principal " << folder << "\n";
        break;
    case platform::Removal::NotFound:
        streams.out << "Nenhuma execução agendada para a pasta principal " << folder << "\n";
        break;
    case platform::Removal::Failed:
        streams.err << "Erro: Não foi possível remover o agendamento: " << why << "\n";
        streams.err.flush();
        return 2;
    }
    streams.out.flush();
    return 0;
}

// Options are read up to "--"; from there all tokens belong to the operations. A repeated --hora
// or --dias keeps the last value.
int schedule(const QStringList& fieldOptions, const QStringList& rest,
             const QString& workingDirectory, Streams& streams)
{
    // Empty until given, so that --listar and --remover can tell an explicit time or day list from
    // the defaults of 02:00 and all seven days.
    std::optional<QTime> time;
    std::optional<QList<int>> days;
    bool listing = false;
    bool removing = false;
    for (int i = 0; i < rest.size(); ++i) {
        const QString& option = rest[i];
        // Tested before the branches below, which step to the value with ++i without looking at
        // the size.
        const bool valued = option == QLatin1String("--hora") || option == QLatin1String("--dias");
        if (valued && i + 1 >= rest.size())
            throw Problem{QStringLiteral("a opção %1 precisa de um valor").arg(option)};
        if (option == QLatin1String("--hora")) {
            time = parseTime(rest[++i]);
        } else if (option == QLatin1String("--dias")) {
            days = parseDays(rest[++i]);
        } else if (option == QLatin1String("--listar")) {
            listing = true;
        } else if (option == QLatin1String("--remover")) {
            removing = true;
        } else if (option == QLatin1String("--")) {
            if (listing || removing)
                throw Problem{QStringLiteral("--listar e --remover não levam operações")};
            return registerOperations(fieldOptions, time.value_or(QTime(2, 0)),
                                      days.value_or(QList<int>{1, 2, 3, 4, 5, 6, 7}),
                                      rest.mid(i + 1), workingDirectory, streams);
        } else {
            throw Problem{QStringLiteral("opção desconhecida de agendar: %1").arg(option)};
        }
    }
    if (listing && !removing && !time && !days)
        return list(streams);
    if (removing && !listing && !time && !days)
        return remove(fieldOptions, workingDirectory, streams);
    if (listing || removing)
        throw Problem{QStringLiteral("--listar e --remover vão sozinhos")};
    throw Problem{QStringLiteral("faltam as operações: agendar [--hora HH:MM] [--dias DIAS] -- "
                                 "OPERACOES")};
}

// What the scheduler runs: each operation as its own run of the CLI, with its own lock and
// journal record, all tied to this run's start; a stop ends the run after the operation it
// stopped.
int runScheduled(const QStringList& fieldOptions, const QStringList& rest,
                 const QString& workingDirectory, Streams& streams)
{
    if (rest.value(0) != QLatin1String("--"))
        throw Problem{QStringLiteral("agendada: as operações vêm depois de --")};
    // All operations are checked before the first one runs, so a mistake in the last does not
    // leave the earlier ones done.
    const std::vector<QStringList> operations =
        checkedOperations(fieldOptions, rest.mid(1), workingDirectory);
    const QString started = QDateTime::currentDateTime().toString(Qt::ISODate);
    int worst = 0;
    for (int i = 0; i < int(operations.size()); ++i) {
        // The callback may be unset, hence the double test. A stop seen here gives at least 2,
        // even when what ran so far returned 0.
        if (streams.stopRequested && streams.stopRequested())
            return std::max(worst, 2);
        if (i > 0) {
            streams.out << "\n";
            streams.out.flush();
        }
        // A copy for each operation, so the caller's Streams keeps its own scheduled field; the
        // position counts from 1.
        Streams part = streams;
        part.scheduled = ScheduledPart{started, i + 1, int(operations.size())};
        // A failing operation does not keep the next from running; codes 0, 1, 0 give 1.
        worst = std::max(worst, run(fieldOptions + operations[size_t(i)], workingDirectory, part));
    }
    return worst;
}

} // namespace

std::optional<int> runScheduleCommand(const QStringList& arguments, const QString& workingDirectory,
                                      Streams& streams)
{
    const int at = commandIndex(arguments);
    // An empty result tells the caller that the command is not one of these two, which differs
    // from an exit code of 0.
    if (at < 0 || (arguments[at] != QLatin1String("agendar") && arguments[at] != kRunCommand))
        return std::nullopt;
    const QStringList fieldOptions = arguments.mid(0, at);
    const QStringList rest = arguments.mid(at + 1);
    try {
        if (arguments[at] == kRunCommand)
            return runScheduled(fieldOptions, rest, workingDirectory, streams);
        return schedule(fieldOptions, rest, workingDirectory, streams);
    } catch (const Problem& problem) {
        return usageError(streams, problem.message);
    }
}

} // namespace cli
