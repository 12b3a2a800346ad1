#pragma once

#include <QString>

// Last line of defence for texts kept in a file (the run journal): the user part of a URL and
// the UID/PWD values of a connection string are blotted out, whatever produced the text.
namespace secretfilter {

QString clean(const QString& text);

} // namespace secretfilter
