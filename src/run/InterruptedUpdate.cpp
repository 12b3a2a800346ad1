/*
 * Passes the system folder to StagedCommit, first to detect a half-done update and then to recover
 * it, and turns the recovery's bool into an Outcome.
 */
#include "run/InterruptedUpdate.h"

#include "common/Fields.h"
#include "common/OperationView.h"
#include "install/StagedCommit.h"

namespace run {

bool interruptedUpdateFound(const Fields& fields)
{
    // An empty folder means no update; StagedCommit is not asked.
    return !fields.systemFolder.isEmpty() &&
           install::StagedCommit::interruptedIn(fields.systemFolder);
}

Outcome finishInterruptedUpdate(const Fields& fields, OperationView& view)
{
    view.clearLog();
    const bool recovered = install::StagedCommit::recoverInterrupted(fields.systemFolder, view);
    return recovered ? Outcome::Success : Outcome::SomethingFailed;
}

} // namespace run
