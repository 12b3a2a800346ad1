/*
 * Holds a file through an open handle that shares nothing, kept from construction to destruction,
 * and marks files read-only through their attribute.
 */
#include "support/HeldFiles.h"

#include <QDir>

#include <windows.h>

namespace {

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

// A handle of this process: Windows applies sharing modes to every other open, this
// process's own included, so it stands for another program's.
struct HeldFile::Handle
{
    // This is also what CreateFileW returns on failure, so one comparison covers both cases.
    HANDLE handle = INVALID_HANDLE_VALUE;
};

HeldFile::HeldFile(const QString& path) : m_handle(std::make_unique<Handle>())
{
    // The 0 is the share mode: no sharing to read, write or delete. A missing file is not created,
    // and holds() is then false.
    m_handle->handle = CreateFileW(native(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldFile::~HeldFile()
{
    if (m_handle->handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle->handle);
}

bool HeldFile::holds() const
{
    return m_handle->handle != INVALID_HANDLE_VALUE;
}

bool makeReadOnly(const QString& path)
{
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
}

bool isReadOnly(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // look read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}
