/*
 * Tells which processes are using the given files, by asking the Windows Restart Manager for
 * process ids and then each process for its program name and account. usersOf drops paths that are
 * not files and asks once about all the rest together; only when that finds a process does it ask
 * file by file, to learn who uses which. The calling process is left out of the answer. A failure
 * shortens the list or leaves a field empty, and the caller gets no error.
 */
#include "platform/FileUsers.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
// after windows.h
#include <restartmanager.h>

#include <algorithm>

namespace platform {

namespace {

// The processes the Restart Manager finds using any of files.
std::vector<RM_PROCESS_INFO> processesUsing(const QStringList& files)
{
    std::vector<RM_PROCESS_INFO> found;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return found;
    std::vector<std::wstring> names;
    for (const QString& file : files)
        names.push_back(QDir::toNativeSeparators(file).toStdWString());
    // The pointers refer into names, so they are collected only once names is complete: adding to
    // it could move the strings and leave earlier pointers dangling.
    std::vector<LPCWSTR> pointers;
    for (const std::wstring& name : names)
        pointers.push_back(name.c_str());
    if (RmRegisterResources(session, UINT(pointers.size()), pointers.data(), 0, nullptr, 0,
                            nullptr) == ERROR_SUCCESS) {
        found.resize(8);
        // Programs may come and go between calls, so ERROR_MORE_DATA resizes to the number just
        // reported plus 4 spare entries and asks again: with 11 needed, the next call has room for
        // 15. After three such retries a further ERROR_MORE_DATA ends in an empty list.
        for (int tries = 0;; ++tries) {
            UINT needed = 0;
            UINT count = UINT(found.size());
            DWORD reasons = 0;
            const DWORD result = RmGetList(session, &needed, &count, found.data(), &reasons);
            if (result == ERROR_MORE_DATA && tries < 3) {
                found.resize(needed + 4);
                continue;
            }
            found.resize(result == ERROR_SUCCESS ? count : 0);
            break;
        }
    }
    RmEndSession(session);
    const DWORD self = GetCurrentProcessId();
    found.erase(
        std::remove_if(found.begin(), found.end(),
                       [self](const RM_PROCESS_INFO& p) { return p.Process.dwProcessId == self; }),
        found.end());
    return found;
}

QString accountOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return QString();
    QString name;
    DWORD size = 0;
    // This call fails by design and only reports the size needed: the SID that TOKEN_USER points
    // to has no fixed length and lies in the same buffer.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        WCHAR account[256];
        WCHAR domain[256];
        DWORD accountSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, user->User.Sid, account, &accountSize, domain, &domainSize,
                              &use))
            name = QString::fromWCharArray(account, int(accountSize));
    }
    CloseHandle(token);
    return name;
}

FileUser userOf(const QString& file, const RM_PROCESS_INFO& info)
{
    FileUser user{file, QString(), QString(), qint64(info.Process.dwProcessId)};
    // Where opening is refused, the account stays empty and the program name falls back to the one
    // the Restart Manager gave.
    if (const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info.Process.dwProcessId)) {
        WCHAR path[MAX_PATH * 4];
        DWORD size = DWORD(std::size(path));
        if (QueryFullProcessImageNameW(process, 0, path, &size))
            user.program = QFileInfo(QString::fromWCharArray(path, int(size))).fileName();
        user.user = accountOf(process);
        CloseHandle(process);
    }
    if (user.program.isEmpty())
        user.program = QString::fromWCharArray(info.strAppName);
    return user;
}

} // namespace

std::vector<FileUser> usersOf(const QStringList& files)
{
    QStringList present;
    for (const QString& file : files)
        if (QFileInfo(file).isFile())
            present << file;
    std::vector<FileUser> users;
    // One question for every file; each file is asked alone only when some program uses one.
    const std::vector<RM_PROCESS_INFO> any =
        present.isEmpty() ? std::vector<RM_PROCESS_INFO>() : processesUsing(present);
    if (any.empty())
        return users;
    for (const QString& file : present) {
        // With a single file the first answer already belongs to it. With several, a process using
        // two of them appears twice, once per file.
        const std::vector<RM_PROCESS_INFO> found =
            present.size() == 1 ? any : processesUsing({file});
        for (const RM_PROCESS_INFO& info : found)
            users.push_back(userOf(file, info));
    }
    return users;
}

} // namespace platform
