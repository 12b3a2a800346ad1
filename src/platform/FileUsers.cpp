/*
 * Turns the users of files into Portuguese text: programText words one of them, and closeRequest
 * joins the distinct results into a sentence.
 */
#include "platform/FileUsers.h"

#include <QStringList>

namespace platform {

QString programText(const FileUser& user)
{
    const QString program = user.program.isEmpty()
                                ? QStringLiteral("programa de número %1").arg(user.processId)
                                : user.program;
    return user.user.isEmpty() ? program
                               : QStringLiteral("%1 (usuário %2)").arg(program, user.user);
}

QString closeRequest(const std::vector<FileUser>& users)
{
    QStringList programs;
    // Compared by finished text, so a program with three files open is named once, while the same
    // program under two accounts appears twice.
    for (const FileUser& user : users)
        if (!programs.contains(programText(user)))
            programs << programText(user);
    QString named = QStringLiteral("o ") + programs.value(0);
    // Three programs A, B and C give "o A, o B e o C".
    for (int i = 1; i < programs.size(); ++i)
        named += (i + 1 == programs.size() ? QStringLiteral(" e o ") : QStringLiteral(", o ")) +
                 programs[i];
    return QStringLiteral("Feche %1 e tente novamente").arg(named);
}

} // namespace platform
