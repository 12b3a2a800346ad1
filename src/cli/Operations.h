#pragma once

#include "common/Outcome.h"

#include <QString>
#include <functional>
#include <vector>

class CliView;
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
    using Run = std::function<Outcome(const Fields&, const QString& argument, CliView&, Session&)>;

    QString name;
    Argument argument;
    Run run; // empty while the operation is not available yet
};

const std::vector<CliOperation>& cliOperations();
const CliOperation* findCliOperation(const QString& name);
