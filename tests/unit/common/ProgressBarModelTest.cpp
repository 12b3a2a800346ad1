#include "common/ProgressBarModel.h"

#include <gtest/gtest.h>

TEST(ProgressBarModel, PositionRules)
{
    ProgressBarModel bar;
    bar.setMax(10);
    EXPECT_TRUE(bar.setPosition(5));
    EXPECT_FALSE(bar.setPosition(5));  // same value
    EXPECT_FALSE(bar.setPosition(11)); // beyond Max: ignored, not clamped
    EXPECT_FALSE(bar.setPosition(-1));
    EXPECT_EQ(bar.position(), 5);
    bar.setMax(3); // Max leaves Position alone
    EXPECT_EQ(bar.position(), 5);
    bar.setMax(-1); // a server without SIZE: every position is ignored
    EXPECT_FALSE(bar.setPosition(0));
    EXPECT_EQ(bar.position(), 5);
}

TEST(ProgressBarModel, TextRoundsHalfToEven)
{
    struct Case
    {
        int max, position;
        const char* text;
    } cases[] = {
        {100, 0, "0 %"},
        {100, 100, "100 %"},
        {8, 1, "12 %"}, // 12.5 -> 12
        {8, 3, "38 %"}, // 37.5 -> 38
        {200, 5, "2 %"},
        {200, 7, "4 %"}, // 2.5 -> 2, 3.5 -> 4
        {3, 1, "33 %"},
        {3, 2, "67 %"},
        {0, 0, "0 %"},
        {-1, 0, "0 %"},
        {2000000000, 1999999999, "100 %"},
    };
    for (const Case& c : cases) {
        ProgressBarModel bar;
        bar.setMax(c.max);
        bar.setPosition(c.position);
        EXPECT_EQ(bar.text(), c.text) << c.max << " " << c.position;
    }
}
