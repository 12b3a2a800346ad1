/*
 * Substitutes text one character at a time: the index found in one alphabet picks the replacement
 * from the other.
 */
#include "common/PasswordScrambler.h"

namespace scrambler {

const QStringView searchAlphabet =
    u"tA04OB?s7=pmarkE#LI,vePxj5CW8gozwdVcN1@H3<GynQ:RM6)Z>!S;-/U(uT+qDY*Flf%KJ9.h$2Xbi";
const QStringView outputAlphabet =
    u"H65z?<dK*y%C38+72iVTXxEnNFYSOvP=DheBmr9@IWj10,M-boG!(Qt4AcwURq)Ja$/:fkpsg>Z.#;luL";

QString passwordScrambler(const QString& stored)
{
    QString clear;
    clear.reserve(stored.size());
    for (QChar c : stored) {
        // The match is case-sensitive, and the index is valid for both alphabets only while their
        // lengths agree.
        const qsizetype at = searchAlphabet.indexOf(c);
        clear += at < 0 ? c : outputAlphabet[at];
    }
    return clear;
}

} // namespace scrambler
