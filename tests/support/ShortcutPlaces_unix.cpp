/*
 * Redirects the desktop and the data folder by setting two environment variables of the test
 * process, which the destructor removes. The link paths are built from the sandbox alone, so
 * desktopLink() still names the first desktop after moveDesktop().
 */
#include "support/ShortcutPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Empty, but the unique_ptr in the class needs a complete type to destroy.
struct ShortcutPlaces::Private
{
};

ShortcutPlaces::ShortcutPlaces(const QString& sandbox) : m_sandbox(sandbox)
{
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(sandbox + "/Mesa"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(sandbox + "/dados"));
    QDir().mkpath(sandbox + "/Mesa");
}

ShortcutPlaces::~ShortcutPlaces()
{
    qunsetenv("XDG_DESKTOP_DIR");
    qunsetenv("XDG_DATA_HOME");
}

void ShortcutPlaces::moveDesktop(const QString& folder)
{
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(folder));
}

QString ShortcutPlaces::desktopLink(const QString& name) const
{
    return m_sandbox + "/Mesa/" + name + ".desktop";
}

QString ShortcutPlaces::programsLink(const QString& name) const
{
    return m_sandbox + "/dados/applications/VELOR SYSTEMS/" + name + ".desktop";
}

bool ShortcutPlaces::exists(const QString& linkFile)
{
    return QFileInfo::exists(linkFile);
}

QString ShortcutPlaces::workingFolder(const QString& linkFile)
{
    QFile file(linkFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first line starting with "Path=" wins; "Path=/opt/a" gives "/opt/a".
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith("Path="))
            return line.mid(5);
    return {};
}
