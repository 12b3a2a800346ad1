#pragma once

#include <QString>

struct Fields;

// The folders an operation works in must be given: an empty one would put its files at the
// root of the disk (or the working folder).
namespace requiredfolders {

enum Folder : unsigned
{
    Main = 1,
    System = 2,
    Startup = 4,
    Fiscal = 8,
    Schemas = 16,
};

inline constexpr unsigned kDatabase = Main | Startup;
inline constexpr unsigned kApplication = Main | System | Startup;
inline constexpr unsigned kFiscal = Main | System | Startup | Fiscal | Schemas;
inline constexpr unsigned kAuxiliary = Main | System;

// The message naming the first of the needed folders that is empty (blanks only count as
// empty), or an empty text when all are given.
QString emptyOne(const Fields& fields, unsigned needed);

} // namespace requiredfolders
