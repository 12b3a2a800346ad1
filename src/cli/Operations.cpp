#include "cli/Operations.h"

#include "cli/CliView.h"
#include "common/Fields.h"

using Argument = CliOperation::Argument;

const std::vector<CliOperation>& cliOperations()
{
    static const std::vector<CliOperation> operations = {
        {QStringLiteral("banco-online"), Argument::None, {}},
        {QStringLiteral("banco-offline"), Argument::Required, {}},
        {QStringLiteral("atualizar"), Argument::None, {}},
        {QStringLiteral("asx-nfe"), Argument::None, {}},
        {QStringLiteral("acbr-nfe"), Argument::None, {}},
        {QStringLiteral("acbr-nfse"), Argument::Optional, {}},
        {QStringLiteral("acbr-mdfe"), Argument::None, {}},
        {QStringLiteral("auxiliares"), Argument::None, {}},
    };
    return operations;
}

const CliOperation* findCliOperation(const QString& name)
{
    for (const CliOperation& operation : cliOperations())
        if (operation.name == name)
            return &operation;
    return nullptr;
}
