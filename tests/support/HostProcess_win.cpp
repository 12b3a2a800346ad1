#include "support/HostProcess.h"

#include <QDir>

#include <windows.h>

QString hostPath(const QString& path)
{
    // Wine's own export; absent on Windows itself, where the path stays as it is.
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return path;
    const QString native = QDir::toNativeSeparators(path);
    char* name = unixName(reinterpret_cast<LPCWSTR>(native.utf16()));
    if (!name)
        return path;
    const QString result = QString::fromUtf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

void HostProcess::prepare(QProcess& process)
{
    // Without a console QProcess asks for CREATE_NO_WINDOW, and with it Wine hands a Linux
    // program none of the redirected files.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags &= ~CREATE_NO_WINDOW; });
}
