#pragma once

#include <QString>

// Last line of defence for texts kept in a file (the run journal): the user part of a URL and
// the UID/PWD values of a connection string are blotted out, whatever produced the text.
namespace secretfilter {

QString clean(const QString& text);

// One address as a setting or a variable holds it ("scheme://user:password@host:port/...",
// or "user:password@host:port" without a scheme), without its user part, however malformed:
// everything from the scheme (or the start) to the last "@" goes. Not parsed, so that a
// blank, a second "@" or a bad port in it cannot make it come out whole.
QString withoutUserPart(const QString& address);
// A whole URL (a path after the host may hold an "@") for a message: the user part a URL
// parser finds in it, or, when it does not parse, what withoutUserPart takes away, shown as
// "***@".
QString shownUrl(const QString& url);

} // namespace secretfilter
