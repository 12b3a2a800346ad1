#pragma once

#include <QString>

#include <memory>

// The user's desktop and program-menu folders moved into a test's sandbox for its lifetime:
// on Linux through the XDG variables, on Windows through the "Shell Folders" values. The
// shortcut files are ".desktop" launchers on Linux and ".lnk" shell links on Windows.
class ShortcutPlaces
{
public:
    explicit ShortcutPlaces(const QString& sandbox); // desktop: sandbox/Mesa (created)
    ~ShortcutPlaces();
    ShortcutPlaces(const ShortcutPlaces&) = delete;
    ShortcutPlaces& operator=(const ShortcutPlaces&) = delete;

    // Moves the desktop to another folder (which may not exist or not be one) for the rest
    // of this object's life.
    void moveDesktop(const QString& folder);

    // The files of shortcuts named name on the desktop and in the maker's menu folder.
    QString desktopLink(const QString& name) const;
    QString programsLink(const QString& name) const;
    // Whether a shortcut file is there (a shell link whose target is missing counts too).
    static bool exists(const QString& linkFile);
    // The working folder a shortcut file names; empty when it cannot be read.
    static QString workingFolder(const QString& linkFile);

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_sandbox;
};
