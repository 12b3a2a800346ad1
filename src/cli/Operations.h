#pragma once

#include "common/Outcome.h"

#include <QString>
#include <functional>
#include <vector>

class CliView;
class OperationView;
class Session;
struct Fields;

// The operations the headless front end runs, by their command names.
struct CliOperation
{
    enum class Argument
    {
        None,
        Optional,
        Required
    };
    // view: where the operation shows itself (the CLI's view, or the journal wrapping it).
    using Run = std::function<Outcome(const Fields&, const QString& argument, CliView&,
                                      OperationView& view, Session&)>;

    QString name;
    Argument argument;
    Run run;              // empty while the operation is not available yet
    unsigned folders = 0; // requiredfolders: the folder fields it works in
};

const std::vector<CliOperation>& cliOperations();
const CliOperation* findCliOperation(const QString& name);
// The dry run (--simular) of an operation; empty for one that has none.
CliOperation::Run findDryRun(const QString& name);
