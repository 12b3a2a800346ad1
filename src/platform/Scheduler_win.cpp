/*
 * Keeps scheduled runs as tasks in the root folder of the Windows Task Scheduler, reached through
 * COM. Each operation opens its own COM scope and connection, does its work and lets the small
 * owner classes release everything on return, so no state outlives a call. Definitions travel as
 * XML, which schedulerformats writes when registering and parses when listing.
 */
#include "platform/Scheduler.h"

#include "platform/SchedulerFormats.h"

#include <windows.h>
// after windows.h
#include <oleauto.h>
#include <taskschd.h>

#include <algorithm>

namespace platform {

namespace {

// COM for this call on whatever thread asks; a thread that has it already keeps it.
class TaskComScope
{
public:
    TaskComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~TaskComScope()
    {
        // S_FALSE, for a thread already initialised in this mode, is a success too and needs its
        // own CoUninitialize. A thread in another mode makes the call fail, and then there is
        // nothing to undo.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    TaskComScope(const TaskComScope&) = delete;
    TaskComScope& operator=(const TaskComScope&) = delete;

private:
    HRESULT m_result;
};

// Owns one reference to a COM interface and releases it at the end of the scope. out() is for
// calls that hand back a reference already counted; it does not release a pointer held before, so
// use it once per object.
template <typename T> class TaskPointer
{
public:
    TaskPointer() = default;
    ~TaskPointer()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    TaskPointer(const TaskPointer&) = delete;
    TaskPointer& operator=(const TaskPointer&) = delete;
    T* operator->() const { return m_pointer; }
    T** out() { return &m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    T* m_pointer = nullptr;
};

// Owns a BSTR copy of a QString. Used as a temporary argument it lives until the whole call
// expression ends, so the callee can read it throughout the call.
class TaskText
{
public:
    explicit TaskText(const QString& text)
        : m_bstr(
              SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), UINT(text.size())))
    {
    }
    ~TaskText() { SysFreeString(m_bstr); }
    TaskText(const TaskText&) = delete;
    TaskText& operator=(const TaskText&) = delete;
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// Takes ownership of the BSTR and frees it, so the caller must not touch it afterwards. Null gives
// an empty string, and the length comes from the BSTR itself rather than from a terminator.
QString fromBstr(BSTR text)
{
    QString value = text ? QString::fromWCharArray(text, int(SysStringLen(text))) : QString();
    SysFreeString(text);
    return value;
}

// Builds the message from the step, the code as eight hex digits and the system's text if it has
// one. Access denied while deleting gives "DeleteTask falhou (0x80070005: ...)", with the system
// text inside the parentheses.
QString taskFailure(const char* step, HRESULT result)
{
    wchar_t* message = nullptr;
    // With ALLOCATE_BUFFER the function stores a new buffer's address in message, hence the cast
    // and the LocalFree. IGNORE_INSERTS is needed because no arguments are supplied for
    // placeholders in the system's text.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(result), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    const QString text = message ? QString::fromWCharArray(message).trimmed() : QString();
    LocalFree(message);
    return QStringLiteral("Agendador de Tarefas: %1 falhou (0x%2%3)")
        .arg(QLatin1String(step))
        .arg(quint32(result), 8, 16, QLatin1Char('0'))
        .arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text);
}

// The root folder of the user's Task Scheduler; false with the reason.
bool rootFolder(TaskPointer<ITaskService>& service, TaskPointer<ITaskFolder>& root, QString* why)
{
    HRESULT result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskService, reinterpret_cast<void**>(service.out()));
    if (SUCCEEDED(result)) {
        // Four empty variants connect to the local computer as the current user. Connect must
        // succeed before the service answers GetFolder.
        VARIANT none;
        VariantInit(&none);
        result = service->Connect(none, none, none, none);
        if (FAILED(result)) {
            if (why)
                *why = taskFailure("Connect", result);
            return false;
        }
        result = service->GetFolder(TaskText(QStringLiteral("\\")), root.out());
        if (SUCCEEDED(result))
            return true;
        if (why)
            *why = taskFailure("GetFolder", result);
        return false;
    }
    if (why)
        *why = taskFailure("CoCreateInstance", result);
    return false;
}

// The percent sign is tested first, so a text with both problems reports that one.
QString percentIn(const QString& text)
{
    if (text.contains(QLatin1Char('%')))
        return QStringLiteral("contém o caractere %, que o Agendador de Tarefas trocaria por uma "
                              "variável de ambiente");
    return schedulerformats::controlCharacterIn(text);
}

} // namespace

QString unschedulable(const QString& text)
{
    return percentIn(text);
}

QString unschedulableFolder(const QString& folder)
{
    return percentIn(folder);
}

// Creates the task or, under CREATE_OR_UPDATE, replaces the one of the same name, so registering
// again is how a run is changed.
bool registerRun(const ScheduledRun& run, QString* why)
{
    // Declared before the COM pointers so that it is destroyed after them: they must be released
    // before CoUninitialize.
    TaskComScope com;
    TaskPointer<ITaskService> service;
    TaskPointer<ITaskFolder> root;
    if (!rootFolder(service, root, why))
        return false;
    VARIANT none;
    VariantInit(&none);
    TaskPointer<IRegisteredTask> registered;
    // The logged-on user's own token: no account or password is given or stored.
    const HRESULT result = root->RegisterTask(
        TaskText(run.name), TaskText(schedulerformats::taskXml(run)), TASK_CREATE_OR_UPDATE, none,
        none, TASK_LOGON_INTERACTIVE_TOKEN, none, registered.out());
    if (SUCCEEDED(result))
        return true;
    if (why)
        *why = taskFailure("RegisterTask", result);
    return false;
}

Removal removeRun(const QString& name, QString* why)
{
    TaskComScope com;
    TaskPointer<ITaskService> service;
    TaskPointer<ITaskFolder> root;
    if (!rootFolder(service, root, why))
        return Removal::Failed;
    const HRESULT result = root->DeleteTask(TaskText(name), 0);
    if (SUCCEEDED(result))
        return Removal::Removed;
    // Either code means the task is already gone, for example 0x80070002 for a missing file. That
    // is reported as NotFound, with why left alone.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
        return Removal::NotFound;
    if (why)
        *why = taskFailure("DeleteTask", result);
    return Removal::Failed;
}

std::vector<ScheduledRun> registeredRuns(const QString& prefix, QString* why)
{
    std::vector<ScheduledRun> runs;
    TaskComScope com;
    TaskPointer<ITaskService> service;
    TaskPointer<ITaskFolder> root;
    if (!rootFolder(service, root, why))
        return runs;
    TaskPointer<IRegisteredTaskCollection> tasks;
    // Without this flag hidden tasks would be missing from the list.
    HRESULT result = root->GetTasks(TASK_ENUM_HIDDEN, tasks.out());
    if (FAILED(result)) {
        if (why)
            *why = taskFailure("GetTasks", result);
        return runs;
    }
    // Stays 0 if get_Count fails, so the loop does not run.
    LONG count = 0;
    tasks->get_Count(&count);
    // The collection counts from 1: with three tasks the indexes are 1, 2 and 3.
    for (LONG i = 1; i <= count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        TaskPointer<IRegisteredTask> task;
        if (FAILED(tasks->get_Item(index, task.out())))
            continue;
        BSTR nameText = nullptr;
        task->get_Name(&nameText);
        const QString name = fromBstr(nameText);
        // Skips tasks outside the prefix before their XML is read, so that they cannot set why.
        if (!name.startsWith(prefix))
            continue;
        BSTR xmlText = nullptr;
        result = task->get_Xml(&xmlText);
        const std::optional<ScheduledRun> run =
            SUCCEEDED(result) ? schedulerformats::fromTaskXml(name, fromBstr(xmlText))
                              : std::nullopt;
        // One unreadable task does not end the listing; why then names the last such task.
        if (run)
            runs.push_back(*run);
        else if (why)
            *why = QStringLiteral("não foi possível ler a tarefa \\%1").arg(name);
    }
    // Orders the runs by name, so the result does not depend on the order of the collection.
    std::sort(runs.begin(), runs.end(),
              [](const ScheduledRun& a, const ScheduledRun& b) { return a.name < b.name; });
    return runs;
}

QString placeOf(const QString& name)
{
    return QStringLiteral("Agendador de Tarefas do Windows, tarefa \\%1").arg(name);
}

} // namespace platform
