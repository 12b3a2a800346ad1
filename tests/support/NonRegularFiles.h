#pragma once

#include <QString>
#include <QStringList>

class TempDir;

// Files in dir that are neither regular files nor folders, for tests of what refuses them: on
// Linux a FIFO (opening it for reading would block) and a link to /dev/zero (endless). The
// Windows file system has no such files (its pipes and devices live outside it): there the
// list is empty. Empty too when they cannot be made.
QStringList makeNonRegularFiles(const TempDir& dir);

// Makes a FIFO at path; false where the platform's file system has none (Windows).
bool makeFifo(const QString& path);

// Marks a file hidden as the platform knows it: on Linux its name beginning with a dot does;
// on Windows the hidden attribute does (a dot means nothing there). Returns path.
QString makeHidden(const QString& path);
