#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Points the user's own folder of the program (where the journal goes without a main folder)
// at base for the scope: XDG_STATE_HOME here, LOCALAPPDATA on Windows, both set everywhere.
class UserStateScope
{
public:
    explicit UserStateScope(const QString& base)
        : m_xdg(qgetenv("XDG_STATE_HOME")), m_local(qgetenv("LOCALAPPDATA"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(base));
        qputenv("LOCALAPPDATA", QFile::encodeName(base));
    }
    ~UserStateScope()
    {
        qputenv("XDG_STATE_HOME", m_xdg);
        qputenv("LOCALAPPDATA", m_local);
    }
    UserStateScope(const UserStateScope&) = delete;
    UserStateScope& operator=(const UserStateScope&) = delete;

private:
    QByteArray m_xdg;
    QByteArray m_local;
};
