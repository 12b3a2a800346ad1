#pragma once

#include <QString>

// File modes and deletion guards for the tests, each as the platform has them.

// Sets the process umask and returns the previous one (Windows has none: 0).
int setUmask(int mask);
// The permission bits of path (Windows: 0).
int modeOf(const QString& path);

// Makes a file that the program cannot delete or replace, as a customer's PC meets it: on
// Windows read-only; on Linux immutable (chattr +i, which needs root and a file system that
// has the flag). False where that cannot be done here.
bool makeUndeletable(const QString& path);
void makeDeletable(const QString& path);
