#pragma once

#include <QString>

// A symbolic link at path leading to target (a relative target is taken from path's folder),
// for tests of what must not be followed. False where none can be made: Wine reports success
// for a link it never makes, so the link is looked for afterwards.
bool makeLink(const QString& target, const QString& path);

// Why a test of links is skipped where makeLink gives false.
inline constexpr const char* kNoLinksHere =
    "this file system makes no symbolic links (Wine only pretends to)";
