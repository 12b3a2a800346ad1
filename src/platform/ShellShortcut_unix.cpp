#include "platform/ShellShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

const QString makerFolder = QStringLiteral("VELOR SYSTEMS");

// The user's desktop: XDG_DESKTOP_DIR when the session sets it, else the user-dirs file.
QString desktopFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_DESKTOP_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Escapes of a desktop entry value of type string.
QString escapeValue(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

// One argument of Exec: quoted when it holds a reserved character, '%' doubled; the string
// escapes of the value are applied afterwards by escapeValue.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return needsQuotes ? QLatin1Char('"') + quoted + QLatin1Char('"') : quoted;
}

QString execLine(const QString& target, const QString& arguments)
{
    QStringList parts{execArgument(target)};
    for (const QString& argument : QProcess::splitCommand(arguments))
        parts << execArgument(argument);
    return parts.join(QLatin1Char(' '));
}

} // namespace

bool ShellShortcut(const QString& target, const QString& arguments, const QString& workingFolder,
                   const QString& linkName, const QString& location, bool*)
{
    QString folder;
    if (location == QLatin1String("Desktop")) {
        folder = desktopFolder();
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    } else if (location == QLatin1String("Programas")) {
        folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
                 QLatin1Char('/') + makerFolder;
        QDir().mkpath(folder);
    } else {
        folder = location;
    }
    // A name with a separator would land in another folder: it cannot be written, as on the
    // shell where such a name is invalid.
    if (folder.isEmpty() || linkName.contains(QLatin1Char('/')))
        return false;

    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Path=%3\n")
                             .arg(escapeValue(linkName), escapeValue(execLine(target, arguments)),
                                  escapeValue(workingFolder));
    const QString file = folder + QLatin1Char('/') + linkName + QStringLiteral(".desktop");
    // Unbuffered: a disk that refuses the bytes fails the write, and the commit then leaves
    // no empty launcher behind.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        out.cancelWriting();
    if (!out.commit())
        return false;
    // Desktops start only launchers marked executable.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser | QFileDevice::ExeUser |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
    return QFileInfo(file).isFile();
}

} // namespace platform
