#pragma once

#include <QString>

// The fixed character substitution under which the installed applications store the
// database password in Principal.xml.
namespace scrambler {

// Both alphabets hold the same 81 distinct characters, each in its own order.
extern const QStringView searchAlphabet;
extern const QStringView outputAlphabet;

// PasswordScrambler: each character found in the search alphabet becomes the output
// alphabet's character at the same position. A character the search alphabet lacks (a
// space, an accented letter) is kept as it is, so no character of the password is lost.
QString passwordScrambler(const QString& stored);

} // namespace scrambler
