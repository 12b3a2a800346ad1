#include "support/ShellFoldersScope_win.h"

#include <QDir>

#include <string>
#include <windows.h>

namespace {

const wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::optional<QString> readValue(const QString& value)
{
    wchar_t text[1024];
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key, reinterpret_cast<LPCWSTR>(value.utf16()),
                     RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(text);
}

void writeValue(const QString& value, const std::optional<QString>& text)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return;
    const auto name = reinterpret_cast<LPCWSTR>(value.utf16());
    if (text)
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->utf16()),
                       DWORD((text->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

} // namespace

ShellFoldersScope::ShellFoldersScope(const QString& value, const QString& folder)
    : m_value(value), m_previous(readValue(value))
{
    writeValue(value, QDir::toNativeSeparators(folder));
}

ShellFoldersScope::~ShellFoldersScope()
{
    writeValue(m_value, m_previous);
}
