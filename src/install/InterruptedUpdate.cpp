/*
 * Looks for an update interrupted in the system folder and takes it up again through StagedCommit.
 */
#include "install/InterruptedUpdate.h"

#include "common/Fields.h"
#include "common/OperationView.h"
#include "install/StagedCommit.h"

namespace install {

bool interruptedUpdateFound(const Fields& fields)
{
    return !fields.systemFolder.isEmpty() && StagedCommit::interruptedIn(fields.systemFolder);
}

Outcome finishInterruptedUpdate(const Fields& fields, OperationView& view, Session&)
{
    view.clearLog();
    // Success also covers an update that was undone, not only one that was completed.
    const bool recovered = StagedCommit::recoverInterrupted(fields.systemFolder, view);
    return recovered ? Outcome::Success : Outcome::SomethingFailed;
}

} // namespace install
