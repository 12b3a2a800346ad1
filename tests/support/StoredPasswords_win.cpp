/*
 * Deletes the generic credential named exactly as each section, ignoring the results.
 */
#include "support/StoredPasswords.h"

#include <windows.h>

#include <wincred.h>

void forgetStoredPasswords(const QStringList& sections)
{
    for (const QString& section : sections)
        CredDeleteW(reinterpret_cast<LPCWSTR>(section.utf16()), CRED_TYPE_GENERIC, 0);
}
