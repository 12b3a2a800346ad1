// Patches between two contents of an entry: small for a few changes, and never a wrong content
// from another base or a damaged patch.
#include "install/EntryPatch.h"

#include <gtest/gtest.h>

namespace {

// Noise hardly compresses, so a small patch can only come from matching against the base. The
// unsigned arithmetic wraps, and the same seed gives the same bytes on each run.
QByteArray noiseBytes(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return out;
}

} // namespace

TEST(EntryPatch, AFewChangesMakeASmallPatchThatRebuildsTheNewContent)
{
    const QByteArray before = noiseBytes(3'000'000, 7);
    QByteArray after = before;
    // Five bytes for five: nothing after them moves.
    after.replace(100, 5, "novo!");
    // The insertion moves the last 500,000 bytes by 1000, so a comparison at equal offsets would
    // find them all different.
    after.insert(2'500'000, noiseBytes(1000, 8));
    QString why;
    const auto patch = install::makePatch(before, after, &why);
    ASSERT_TRUE(patch) << why.toStdString();
    // The 1000 inserted noise bytes have to travel in the patch, which leaves about 3000 for
    // everything else.
    EXPECT_LT(patch->size(), 4000);
    const auto rebuilt = install::applyPatch(before, *patch, after.size(), &why);
    ASSERT_TRUE(rebuilt) << why.toStdString();
    EXPECT_TRUE(*rebuilt == after);
}

// Against another base, cut, flipped, or for another size: no content at all.
TEST(EntryPatch, AWrongBaseOrADamagedPatchGivesNothing)
{
    const QByteArray before = noiseBytes(200'000, 1);
    QByteArray after = before;
    after.replace(5000, 4, "XYZW");
    const auto patch = install::makePatch(before, after, nullptr);
    ASSERT_TRUE(patch);
    QByteArray otherBase = before;
    // Far from the edit at 5000: a base that differs only in a part both contents share must be
    // noticed too. XOR with a nonzero value is sure to change the byte.
    otherBase[150'000] = char(otherBase[150'000] ^ 0x55);
    QByteArray flipped = *patch;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const struct
    {
        const char* what;
        QByteArray from;
        QByteArray patch;
        qint64 size;
    } cases[] = {
        {"other base", otherBase, *patch, after.size()},
        {"empty base", {}, *patch, after.size()},
        {"cut", before, patch->left(patch->size() - 3), after.size()},
        {"flipped", before, flipped, after.size()},
        {"other size", before, *patch, after.size() + 1},
        {"not a patch", before, "isto não é um remendo", after.size()},
    };
    for (const auto& c : cases) {
        QString why;
        const auto result = install::applyPatch(c.from, c.patch, c.size, &why);
        EXPECT_FALSE(result && *result == after) << c.what;
        EXPECT_FALSE(result) << c.what;
    }
}
