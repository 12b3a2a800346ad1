/*
 * Ignores the sections and leaves the credential store as it is.
 */
#include "support/StoredPasswords.h"

void forgetStoredPasswords(const QStringList&)
{
}
