#pragma once

#include <QByteArray>

// What a small XML settings file may cost to parse. Qt's parsers have no total bounds: an
// element with tens of thousands of attributes (the duplicate check is quadratic), deep
// nesting (the DOM) or an entity used many times (each use is expanded in memory) stall them
// for minutes and take gigabytes, so the document's shape is measured before it is parsed.
namespace xmlbounds {

struct Limits
{
    int depth = 64;             // elements nested, the root counting as one
    int attributes = 256;       // on one element
    qint64 expansion = 1 << 20; // characters all entity references together expand to
};

// True when the document stays within the limits. A malformed document may pass: the parser
// then refuses it where it first goes wrong, before anything the measure did not see.
bool within(const QByteArray& xml, const Limits& limits = {});

} // namespace xmlbounds
