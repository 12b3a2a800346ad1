/*
 * Translates a scheduled run to and from the text each system keeps: a systemd service and timer
 * pair, or a Task Scheduler XML document. serviceUnit, timerUnit and taskXml write; fromUnits and
 * fromTaskXml read back and give nothing when a required part is missing or not understood.
 * Quoting comes in pairs, systemdWord with systemdWords and windowsArgument with windowsArguments,
 * so a change to one side needs its match on the other. The code works on strings alone and
 * registers nothing itself.
 */
#include "platform/SchedulerFormats.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace schedulerformats {

namespace {

using platform::ScheduledRun;

// Both tables are indexed by the day number minus 1 and serve writing as well as reading; the
// spellings are those the two formats require.
const char* const kSystemdDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kTaskDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
// The first line of both units. fromUnits refuses a text that does not start with it, so changing
// it makes units already on disk unreadable here.
const QString kMark = QStringLiteral("# Central de Atualizações: centralvelor-cli agendar");

// Seven entries count as every day without a look at their values, which relies on days holding no
// duplicates.
bool everyDay(const ScheduledRun& run)
{
    return run.days.size() == 7;
}

// A free text on one line of a unit file: no line breaks, no specifiers, never ending in the
// backslash that would join the next line.
QString unitText(QString text)
{
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    text.replace(controls, QStringLiteral(" "));
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    while (text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// The value of key= in a unit's text; the last one wins, as for systemd.
std::optional<QString> unitValue(const QString& text, const QString& key)
{
    // A key that is present but empty gives an empty string, a missing key gives nothing. Sections
    // are not told apart, so the key is found wherever its line stands.
    std::optional<QString> value;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('=')))
            value = line.mid(key.size() + 1);
    return value;
}

// Undoes only the doubling of '%'; control characters and line ends that unitText altered are not
// restored.
QString unescapedSpecifiers(QString text)
{
    return text.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

// Gives a phrase for the user at the first control character, tab and line break included, and an
// empty text when there is none.
QString controlCharacterIn(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("contém um caractere de controle");
    return QString();
}

// Quotes text as one word of a command line. '%' and '$' are doubled because systemd reads them as
// the start of a specifier or a variable, and a control character becomes its hex code, so a line
// break cannot end the setting: 50% "x" becomes "50%% \"x\"", and a line break \x0a.
QString systemdWord(const QString& text)
{
    QString word = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            word += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            word += QString(2, c);
        else if (u < 0x20 || u == 0x7f)
            word += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            word += c;
    }
    return word + QLatin1Char('"');
}

// Reads the form systemdWord writes: words in double quotes, parted by spaces. A word without
// quotes, a quote left open or a broken escape gives nothing at all rather than part of the list.
// An empty line gives an empty list, which fromUnits refuses.
std::optional<QStringList> systemdWords(const QString& line)
{
    QStringList words;
    int i = 0;
    const int n = int(line.size());
    while (true) {
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        if (i == n)
            return words;
        if (line[i] != QLatin1Char('"'))
            return std::nullopt;
        QString word;
        for (++i;; ++i) {
            if (i >= n)
                return std::nullopt;
            const QChar c = line[i];
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\')) {
                if (i + 1 >= n)
                    return std::nullopt;
                const QChar e = line[++i];
                if (e == QLatin1Char('x')) {
                    bool ok = false;
                    // For \x0a this yields 10; i is then moved to the last digit, and the loop's
                    // own step goes past it.
                    const int code = line.mid(i + 1, 2).toInt(&ok, 16);
                    if (!ok)
                        return std::nullopt;
                    word += QChar(code);
                    i += 2;
                } else {
                    word += e;
                }
            } else if ((c == QLatin1Char('%') || c == QLatin1Char('$')) && i + 1 < n &&
                       line[i + 1] == c) {
                // A doubled mark stands for one; a single one falls to the branch below and is
                // kept as it is.
                word += c;
                ++i;
            } else {
                word += c;
            }
        }
        words << word;
        ++i;
    }
}

// Program and arguments are quoted word by word, but the folder goes in bare with only '%'
// doubled. It must therefore hold no line break, which would start a new setting.
QString serviceUnit(const ScheduledRun& run)
{
    QStringList words{systemdWord(run.program)};
    for (const QString& argument : run.arguments)
        words << systemdWord(argument);
    return kMark + QStringLiteral("\n[Unit]\nDescription=") + unitText(run.description) +
           QStringLiteral("\n\n[Service]\nType=oneshot\nWorkingDirectory=") +
           QString(run.workingFolder).replace(QLatin1Char('%'), QStringLiteral("%%")) +
           QStringLiteral("\nExecStart=") + words.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

// Days 1 and 3 at 07:30 give "Mon,Wed *-*-* 07:30:00"; with all seven the day part is dropped.
// Each day must lie in 1 to 7, as it indexes the table unchecked. Unit ties the timer to the
// service by name, so the service has to be stored as the run's name plus ".service".
QString timerUnit(const ScheduledRun& run)
{
    QStringList days;
    for (const int day : run.days)
        days << QString::fromLatin1(kSystemdDays[day - 1]);
    const QString calendar = (everyDay(run) ? QString() : days.join(QLatin1Char(',')) + ' ') +
                             QStringLiteral("*-*-* ") + run.time.toString(QStringLiteral("HH:mm")) +
                             QStringLiteral(":00");
    // Persistent: a run missed while the computer was off is made when it comes back.
    return kMark + QStringLiteral("\n[Unit]\nDescription=") + unitText(run.description) +
           QStringLiteral("\n\n[Timer]\nOnCalendar=") + calendar +
           QStringLiteral("\nPersistent=true\nUnit=") + run.name +
           QStringLiteral(".service\n\n[Install]\nWantedBy=timers.target\n");
}

std::optional<ScheduledRun> fromUnits(const QString& name, const QString& service,
                                      const QString& timer)
{
    if (!service.startsWith(kMark) || !timer.startsWith(kMark))
        return std::nullopt;
    const std::optional<QString> exec = unitValue(service, QStringLiteral("ExecStart"));
    const std::optional<QString> folder = unitValue(service, QStringLiteral("WorkingDirectory"));
    const std::optional<QString> calendar = unitValue(timer, QStringLiteral("OnCalendar"));
    const std::optional<QString> description = unitValue(service, QStringLiteral("Description"));
    // The description may be missing and then reads as empty; without the other three there is no
    // run to describe.
    if (!exec || !folder || !calendar)
        return std::nullopt;
    const std::optional<QStringList> words = systemdWords(*exec);
    // Accepts the calendar form timerUnit writes: an optional list of days, any date, seconds at
    // zero. A range such as "Mon..Fri" is valid for systemd but does not match, so that run is
    // refused.
    static const QRegularExpression when(
        QStringLiteral("^(?:([A-Za-z,]+) )?\\*-\\*-\\* (\\d\\d:\\d\\d):00$"));
    const QRegularExpressionMatch match = when.match(*calendar);
    if (!words || words->isEmpty() || !match.hasMatch())
        return std::nullopt;
    ScheduledRun run;
    run.name = name;
    run.description = unescapedSpecifiers(description.value_or(QString()));
    run.program = words->first();
    run.arguments = words->mid(1);
    run.workingFolder = unescapedSpecifiers(*folder);
    run.time = QTime::fromString(match.captured(2), QStringLiteral("HH:mm"));
    // No day part means every day. The loop below then adds nothing, because splitting an empty
    // text with SkipEmptyParts gives no pieces.
    if (match.captured(1).isEmpty())
        run.days = {1, 2, 3, 4, 5, 6, 7};
    for (const QString& day : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        int number = 0;
        for (int d = 0; d < 7; ++d)
            if (day == QLatin1String(kSystemdDays[d]))
                number = d + 1;
        // An unknown day refuses the whole run: leaving it out would show a schedule other than
        // the one the system follows.
        if (number == 0)
            return std::nullopt;
        run.days << number;
    }
    return run;
}

QString windowsArgument(const QString& text)
{
    // Backslashes are literal except before a quote: there they are doubled, and the quote
    // escaped, as are those before the closing quote.
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\')) + c;
        } else {
            quoted += QString(backslashes, QLatin1Char('\\')) + c;
        }
        backslashes = 0;
    }
    return quoted + QString(backslashes * 2, QLatin1Char('\\')) + QLatin1Char('"');
}

// Splits a command line by the rules windowsArgument writes for. Spaces and tabs part arguments
// only outside quotes, and quotes may open or close in the middle of an argument.
QStringList windowsArguments(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an argument that is empty but quoted from mere spacing: "" is kept as an empty
    // argument, while two spaces in a row add nothing.
    bool any = false;
    const int n = int(commandLine.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = commandLine[i];
        if (c == QLatin1Char('\\')) {
            int count = 0;
            while (i < n && commandLine[i] == QLatin1Char('\\')) {
                ++count;
                ++i;
            }
            // Before a quote each pair of backslashes is one backslash, and an odd one left over
            // makes the quote literal: three give a backslash and a quote, two give a backslash
            // and a quote that opens or closes.
            if (i < n && commandLine[i] == QLatin1Char('"')) {
                current += QString(count / 2, QLatin1Char('\\'));
                if (count % 2) {
                    current += QLatin1Char('"');
                } else {
                    inQuotes = !inQuotes;
                }
            } else {
                current += QString(count, QLatin1Char('\\'));
                // The inner loop stopped on the character after the backslashes; stepping back
                // lets the outer loop look at it in its turn.
                --i;
            }
            any = true;
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !inQuotes) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments << current;
    return arguments;
}

// The writer escapes characters such as '<' and '&' in the texts, so the arguments need only
// command-line quoting here. Every element that is started must be ended in the same nesting.
QString taskXml(const ScheduledRun& run)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    // No declaration: the system takes the text as UTF-16, whatever one would say.
    w.writeStartElement(QStringLiteral("Task"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task"));
    w.writeStartElement(QStringLiteral("RegistrationInfo"));
    w.writeTextElement(QStringLiteral("Description"), run.description);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Triggers"));
    w.writeStartElement(QStringLiteral("CalendarTrigger"));
    // The date only marks from when the trigger applies and lies in the past. The time carries no
    // zone, so it is taken as local time.
    w.writeTextElement(QStringLiteral("StartBoundary"),
                       QStringLiteral("2020-01-01T") + run.time.toString(QStringLiteral("HH:mm")) +
                           QStringLiteral(":00"));
    w.writeTextElement(QStringLiteral("Enabled"), QStringLiteral("true"));
    // Either branch leaves its ScheduleBy element open, and the one end call after them closes it.
    // Days index the table unchecked, as in timerUnit.
    if (everyDay(run)) {
        w.writeStartElement(QStringLiteral("ScheduleByDay"));
        w.writeTextElement(QStringLiteral("DaysInterval"), QStringLiteral("1"));
    } else {
        w.writeStartElement(QStringLiteral("ScheduleByWeek"));
        w.writeStartElement(QStringLiteral("DaysOfWeek"));
        for (const int day : run.days)
            w.writeEmptyElement(QString::fromLatin1(kTaskDays[day - 1]));
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("WeeksInterval"), QStringLiteral("1"));
    }
    w.writeEndElement(); // ScheduleBy...
    w.writeEndElement(); // CalendarTrigger
    w.writeEndElement(); // Triggers
    // The user's own token while logged on: no password is stored anywhere.
    w.writeStartElement(QStringLiteral("Principals"));
    w.writeStartElement(QStringLiteral("Principal"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    w.writeTextElement(QStringLiteral("LogonType"), QStringLiteral("InteractiveToken"));
    w.writeTextElement(QStringLiteral("RunLevel"), QStringLiteral("LeastPrivilege"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Settings"));
    // A start that falls due while the last run is still going is dropped, not queued.
    w.writeTextElement(QStringLiteral("MultipleInstancesPolicy"), QStringLiteral("IgnoreNew"));
    w.writeTextElement(QStringLiteral("DisallowStartIfOnBatteries"), QStringLiteral("false"));
    w.writeTextElement(QStringLiteral("StopIfGoingOnBatteries"), QStringLiteral("false"));
    // A run missed while the computer was off is made when it comes back.
    w.writeTextElement(QStringLiteral("StartWhenAvailable"), QStringLiteral("true"));
    // A duration of 8 hours, after which the system stops a run still going.
    w.writeTextElement(QStringLiteral("ExecutionTimeLimit"), QStringLiteral("PT8H"));
    w.writeTextElement(QStringLiteral("Enabled"), QStringLiteral("true"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Actions"));
    // Refers to the Principal element by its id, so the two texts must stay equal.
    w.writeAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
    w.writeStartElement(QStringLiteral("Exec"));
    w.writeTextElement(QStringLiteral("Command"), run.program);
    QStringList arguments;
    for (const QString& argument : run.arguments)
        arguments << windowsArgument(argument);
    w.writeTextElement(QStringLiteral("Arguments"), arguments.join(QLatin1Char(' ')));
    w.writeTextElement(QStringLiteral("WorkingDirectory"), run.workingFolder);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement(); // Task
    w.writeEndDocument();
    // Without a declaration the writer starts with a line break, which the system's parser
    // refuses.
    return xml.trimmed() + QLatin1Char('\n');
}

// Goes by element names alone, wherever they stand, and takes the last when one is repeated. A
// command, a valid time and at least one day are required; description, arguments and folder stay
// empty when missing.
std::optional<ScheduledRun> fromTaskXml(const QString& name, const QString& xml)
{
    ScheduledRun run;
    run.name = name;
    QXmlStreamReader r(xml);
    bool command = false;
    bool time = false;
    bool byDay = false;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        // This is a view into the reader and holds only until it reads on, so the name is compared
        // before readElementText is called.
        const QStringView element = r.name();
        if (element == QLatin1String("Description")) {
            run.description = r.readElementText();
        } else if (element == QLatin1String("StartBoundary")) {
            const QString text = r.readElementText();
            // The five characters after 'T' are the time: "2020-01-01T07:30:00" gives "07:30".
            // Without a 'T' the search gives -1 and reading starts at the first character.
            run.time = QTime::fromString(text.mid(text.indexOf(QLatin1Char('T')) + 1, 5),
                                         QStringLiteral("HH:mm"));
            time = run.time.isValid();
        } else if (element == QLatin1String("ScheduleByDay")) {
            byDay = true;
        } else if (element == QLatin1String("Command")) {
            run.program = r.readElementText();
            command = true;
        } else if (element == QLatin1String("Arguments")) {
            run.arguments = windowsArguments(r.readElementText());
        } else if (element == QLatin1String("WorkingDirectory")) {
            run.workingFolder = r.readElementText();
        } else {
            // Any other element comes here; one that is no day name matches nothing and is passed
            // over.
            for (int d = 0; d < 7; ++d)
                if (element == QLatin1String(kTaskDays[d]))
                    run.days << d + 1;
        }
    }
    if (r.hasError() || !command || !time)
        return std::nullopt;
    // A daily schedule replaces whatever day names were collected.
    if (byDay)
        run.days = {1, 2, 3, 4, 5, 6, 7};
    // Days arrive in document order. ScheduledRun promises them ascending, and its comparison
    // would take the same days in another order for a different run.
    std::sort(run.days.begin(), run.days.end());
    if (run.days.isEmpty())
        return std::nullopt;
    return run;
}

} // namespace schedulerformats
