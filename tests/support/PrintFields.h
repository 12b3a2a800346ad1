/*
 * Gives GoogleTest a PrintTo for QString and for Fields, found through the argument's type, so
 * failed comparisons show text instead of raw bytes.
 */
#pragma once

#include "common/Fields.h"

#include <QString>
#include <ostream>

// Readable failures for QString and Fields in GoogleTest.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The members are listed by hand: one added to Fields shows up in failures once it is added here.
inline void PrintTo(const Fields& f, std::ostream* os)
{
    *os << "{main=" << f.mainFolder.toStdString() << " system=" << f.systemIndex
        << " server=" << f.serverIndex << " systemFolder=" << f.systemFolder.toStdString()
        << " type=" << f.installType << " startup=" << f.startupFolder.toStdString()
        << " name=" << f.installName.toStdString() << " fiscal=" << f.fiscalFolder.toStdString()
        << " schemas=" << f.schemasFolder.toStdString() << " programas=" << f.startMenuShortcut
        << " desktop=" << f.desktopShortcut << "}";
}
