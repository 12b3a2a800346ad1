#pragma once

#include <QString>
#include <memory>

namespace platform {

// A process started through the shell, as far as the platform lets us watch it.
class StartedProcess
{
public:
    virtual ~StartedProcess() = default;
    // True once the process has ended; false while it runs or when it cannot be watched.
    virtual bool hasEnded() = 0;
};

// Starts a file through the shell: verb "Open", no parameters, the process's current
// folder, hidden. Tests substitute a starter for what cannot run here.
class ShellStarter
{
public:
    virtual ~ShellStarter() = default;
    // False where the platform has no shell to start the file with at all.
    virtual bool canStart() const { return true; }
    // Nothing when the file could not be started.
    virtual std::unique_ptr<StartedProcess> start(const QString& file) = 0;
};

// The system's shell: ShellExecuteEx on Windows. Elsewhere there is no shell to open a
// batch file with: it cannot start anything, and every start fails.
class SystemShellStarter : public ShellStarter
{
public:
    bool canStart() const override;
    std::unique_ptr<StartedProcess> start(const QString& file) override;
};

} // namespace platform
