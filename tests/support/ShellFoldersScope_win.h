#pragma once

#include <QString>

#include <optional>

// Points one value of the current user's "Shell Folders" key (and of "User Shell Folders",
// which the shell copies into it) at a test's own folder, and puts both back afterwards.
class ShellFoldersScope
{
public:
    ShellFoldersScope(const QString& value, const QString& folder);
    ~ShellFoldersScope();
    ShellFoldersScope(const ShellFoldersScope&) = delete;
    ShellFoldersScope& operator=(const ShellFoldersScope&) = delete;

private:
    QString m_value;
    std::optional<QString> m_previous;
    std::optional<QString> m_previousUser;
};
