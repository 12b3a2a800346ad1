/*
 * Declares the entry points a front end calls with its fields, a view and the session, without
 * having to know which session parts an operation needs. Each returns how the operation ended,
 * which lets a call be wrapped in a std::function<Outcome()> for frame::run or frame::guarded.
 */
#pragma once

#include "common/Outcome.h"
#include "dbupdate/DatabaseUpdate.h"

#include <QString>

// Forward declarations are enough for reference parameters; a caller that builds these objects
// includes their headers itself.
class OperationView;
class Session;
struct Fields;

namespace transfer {
struct MirrorRequest;
} // namespace transfer

// The operations as the front ends start them: each handed the parts of the session it uses.
namespace run {

Outcome updateOnline(const Fields& fields, OperationView& view, Session& session);
// The timed variant differs from updateOnline only in times, which the caller owns and keeps alive
// until the return.
Outcome updateOnlineTimed(const Fields& fields, OperationView& view, Session& session,
                          dbupdate::ScriptTimes& times);
Outcome updateOffline(const Fields& fields, OperationView& view, Session& session);
Outcome updateOfflineTimed(const Fields& fields, OperationView& view, Session& session,
                           dbupdate::ScriptTimes& times);
// The simulations take the same arguments as the updates, so a front end can swap one for the
// other.
Outcome simulateOnline(const Fields& fields, OperationView& view, Session& session);
Outcome simulateOffline(const Fields& fields, OperationView& view, Session& session);

Outcome updateApplication(const Fields& fields, OperationView& view, Session& session);
Outcome updateAuxiliaryPackages(const Fields& fields, OperationView& view, Session& session);

Outcome installAsxPackage(const Fields& fields, OperationView& view, Session& session);
Outcome installAcbrNFe(const Fields& fields, OperationView& view, Session& session);
Outcome installAcbrNFSe(const Fields& fields, const QString& provider, OperationView& view,
                        Session& session);
Outcome installAcbrMDFe(const Fields& fields, OperationView& view, Session& session);

Outcome mirrorForOffice(const Fields& fields, const transfer::MirrorRequest& request,
                        OperationView& view, Session& session);

} // namespace run
