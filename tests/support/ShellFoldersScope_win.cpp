/*
 * Saves what the two registry keys hold for one value name, points both at the test's folder, and
 * on destruction puts the saved text back. A value that was not read is kept as an empty optional,
 * which writeValue turns into a deletion.
 */
#include "support/ShellFoldersScope_win.h"

#include <QDir>

#include <string>
#include <windows.h>

namespace {

const wchar_t shellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The shell writes "Shell Folders" anew from these when it starts (Wine does so for the
// desktop): both point at the test's folder.
const wchar_t userShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// RRF_NOEXPAND hands back text such as %USERPROFILE%\Desktop as stored, so the restore does not
// replace the variable with one fixed path.
std::optional<QString> readValue(const wchar_t* key, const QString& value)
{
    wchar_t text[1024];
    // RegGetValueW counts in bytes: 1024 wide characters of 2 bytes make 2048.
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key, reinterpret_cast<LPCWSTR>(value.utf16()),
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, text,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(text);
}

void writeValue(const wchar_t* key, DWORD type, const QString& value,
                const std::optional<QString>& text)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return;
    const auto name = reinterpret_cast<LPCWSTR>(value.utf16());
    // The stored size includes the ending null: a text of 4 characters takes (4 + 1) * 2 = 10
    // bytes.
    if (text)
        RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text->utf16()),
                       DWORD((text->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

} // namespace

// Both old values are read in the initialiser list, before the body overwrites them.
ShellFoldersScope::ShellFoldersScope(const QString& value, const QString& folder)
    : m_value(value), m_previous(readValue(shellFolders, value)),
      m_previousUser(readValue(userShellFolders, value))
{
    const QString native = QDir::toNativeSeparators(folder);
    writeValue(userShellFolders, REG_EXPAND_SZ, value, native);
    writeValue(shellFolders, REG_SZ, value, native);
}

ShellFoldersScope::~ShellFoldersScope()
{
    writeValue(userShellFolders, REG_EXPAND_SZ, m_value, m_previousUser);
    writeValue(shellFolders, REG_SZ, m_value, m_previous);
}
