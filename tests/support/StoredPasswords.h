#pragma once

#include <QStringList>

// Removes what a test stored in the user's credential store under these sections. On Windows
// the Credential Manager outlives the test run, and a later run must not meet it; elsewhere
// the run's own session bus and keyring end with it, and nothing is done.
void forgetStoredPasswords(const QStringList& sections);
