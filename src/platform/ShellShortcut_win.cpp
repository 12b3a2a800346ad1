/*
 * Writes a .lnk file through the shell's own link object. The target, arguments and working folder
 * are set through IShellLinkW, and the same object is then saved through its IPersistFile
 * interface. The two named locations are looked up in the current user's registry; other text is
 * used as the folder itself.
 */
#include "platform/ShellShortcut.h"

#include <QDir>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>
#include <windows.h>

namespace platform {

namespace {

const wchar_t shellFolders[] = L"Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\"
                               L"Shell Folders";

// Points into the string's own buffer without copying, so the result is valid only while text
// lives unchanged.
const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// A value of the current user's "Shell Folders" key; a missing value reads as empty.
QString shellFolder(const wchar_t* value)
{
    // The first call only asks for the size, in bytes and with the terminator; the second fetches
    // the text. "C:\D" needs 10 bytes, so five characters are reserved, and the resize cuts the
    // result back to four.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, shellFolders, value, RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0)
        return {};
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, shellFolders, value, RRF_RT_REG_SZ, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS)
        return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    return QString::fromStdWString(text);
}

// Operations run on a worker thread: make sure COM is initialised there for this call.
class ComScope
{
public:
    // Fails when the thread already uses another COM mode; that mode then stays in use and is not
    // uninitialised here.
    ComScope() : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope()
    {
        if (m_initialised)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_initialised;
};

// Releases its one reference at the end of the scope. out() gives the untyped address that
// CoCreateInstance and QueryInterface fill.
template <typename T> class ComPointer
{
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    T* operator->() const { return m_pointer; }
    void** out() { return reinterpret_cast<void**>(&m_pointer); }

private:
    T* m_pointer = nullptr;
};

} // namespace

bool ShellShortcut(const QString& target, const QString& arguments, const QString& workingFolder,
                   const QString& linkName, const QString& location, bool* noShell)
{
    // Used only when the link object or its file interface cannot be had. Later failures return
    // false without touching noShell, so the caller can tell the two apart.
    const auto unavailable = [noShell] {
        if (noShell)
            *noShell = true;
        return false;
    };
    // Must outlive both pointers below, so it is declared ahead of them.
    ComScope com;
    ComPointer<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out())))
        return unavailable();
    ComPointer<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())))
        return unavailable();

    link->SetArguments(wide(arguments));
    link->SetPath(wide(target));
    link->SetWorkingDirectory(wide(workingFolder));

    QString folder;
    if (location == QLatin1String("Desktop")) {
        folder = shellFolder(L"Desktop");
        if (!folder.isEmpty() && !QDir(folder).exists())
            QDir().mkpath(folder);
    } else if (location == QLatin1String("Programas")) {
        folder = shellFolder(L"Programs") + QStringLiteral("\\VELOR SYSTEMS");
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    } else {
        folder = location;
    }
    const QString linkFile = folder + QLatin1Char('\\') + linkName + QStringLiteral(".lnk");
    // FALSE saves a copy without making this path the object's current file.
    if (FAILED(file->Save(wide(linkFile), FALSE)))
        return false;
    // The link file itself: a test through Qt would follow it to its target, which a first
    // installation whose download failed does not have.
    const DWORD attributes = GetFileAttributesW(wide(linkFile));
    // A folder that happens to have the link's name does not count as the shortcut.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace platform
