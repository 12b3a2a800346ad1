/*
 * Redirects the two shell folders through registry scopes held in Private, and reads shell links
 * back through COM. The scopes live as long as this object, so its destructor restores the
 * registry. The link paths come from the sandbox alone and do not follow moveDesktop().
 */
#include "support/ShortcutPlaces.h"

#include "support/ShellFoldersScope_win.h"

#include <QDir>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

struct ShortcutPlaces::Private
{
    ShellFoldersScope desktop;
    ShellFoldersScope programs;
    std::optional<ShellFoldersScope> movedDesktop; // ends first: puts the sandbox's back
};

ShortcutPlaces::ShortcutPlaces(const QString& sandbox)
    : d(new Private{
          {"Desktop", sandbox + "\\Mesa"}, {"Programs", sandbox + "\\dados\\Programas"}, {}}),
      m_sandbox(sandbox)
{
    QDir().mkpath(sandbox + "\\Mesa");
}

ShortcutPlaces::~ShortcutPlaces() = default;

void ShortcutPlaces::moveDesktop(const QString& folder)
{
    // The earlier move must be undone before the next scope reads the registry, so that what it
    // saves is the sandbox's desktop and not the folder of the earlier move.
    d->movedDesktop.reset();
    d->movedDesktop.emplace("Desktop", folder);
}

QString ShortcutPlaces::desktopLink(const QString& name) const
{
    return m_sandbox + "\\Mesa\\" + name + ".lnk";
}

QString ShortcutPlaces::programsLink(const QString& name) const
{
    return m_sandbox + "\\dados\\Programas\\VELOR SYSTEMS\\" + name + ".lnk";
}

bool ShortcutPlaces::exists(const QString& linkFile)
{
    // This asks about the link file itself and never resolves its target.
    return GetFileAttributesW(reinterpret_cast<LPCWSTR>(linkFile.utf16())) !=
           INVALID_FILE_ATTRIBUTES;
}

QString ShortcutPlaces::workingFolder(const QString& linkFile)
{
    // A thread already set up in another COM mode gets a failure here but can still use COM; only
    // a success, S_FALSE included, must be matched by CoUninitialize.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    QString folder;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* persist = nullptr;
        wchar_t text[MAX_PATH * 2] = {};
        // The chain stops at the first failure, leaving folder empty, and persist stays null when
        // the interface was not given.
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
            SUCCEEDED(persist->Load(reinterpret_cast<LPCWSTR>(linkFile.utf16()), STGM_READ)) &&
            SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2)))
            folder = QString::fromWCharArray(text);
        if (persist)
            persist->Release();
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return folder;
}
