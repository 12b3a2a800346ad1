/*
 * Checks PercentBar by its pixels and its numbers. Bars 410 pixels wide are given a maximum and
 * then one or more positions; the image they paint is compared at chosen points, and the filled
 * width and the text are compared with worked values. The one-pixel border on either side leaves
 * 408 inner pixels, on which the expected widths rest.
 */
#include "app/PercentBar.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Sets the maximum before the position, since a position above the current maximum is ignored.
QImage draw(int max, int position)
{
    PercentBar bar;
    bar.resize(410, 22);
    bar.setMax(max);
    bar.setPosition(position);
    return bar.grab().toImage();
}

// Close enough to a colour of the gradient (it is interpolated per pixel).
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(PercentBar, GradientIsLaidOverTheWholeWidthAndUncoveredFromTheLeft)
{
    PercentBar reference;
    // Taken from the widget's own palette, so the expected colours follow the style in use.
    const QColor face = reference.palette().color(QPalette::Button);
    const QColor shadow = reference.palette().color(QPalette::Dark);
    const QColor light = reference.palette().color(QPalette::Midlight);
    const int row = 3; // above the centred text

    const QImage full = draw(100, 100);
    // Pixels 1 and 408 are the first and last inside the border.
    EXPECT_TRUE(near(full.pixelColor(1, row), QColor(0x80, 0xFF, 0xFF)));
    EXPECT_TRUE(near(full.pixelColor(205, row), QColor(0x00, 0x80, 0xC0)));
    EXPECT_TRUE(near(full.pixelColor(408, row), QColor(0x00, 0x00, 0xA0)));

    // Half way: the left half shows the same colours as the full bar, the rest button face.
    const QImage half = draw(100, 50);
    // Equal colours show that the gradient spans the full width; squeezed into the filled half, it
    // would be near its middle colour here.
    EXPECT_EQ(half.pixelColor(100, row), full.pixelColor(100, row));
    // Half of 408 is 204, so pixel 300 lies in the unfilled part.
    EXPECT_EQ(half.pixel(300, row), face.rgb());

    // Sunken border.
    EXPECT_EQ(half.pixel(0, 0), shadow.rgb());
    EXPECT_EQ(half.pixel(0, 10), shadow.rgb());
    EXPECT_EQ(half.pixel(200, 0), shadow.rgb());
    EXPECT_EQ(half.pixel(409, 21), light.rgb());
    EXPECT_EQ(half.pixel(409, 5), light.rgb());
    EXPECT_EQ(half.pixel(200, 21), light.rgb());
}

TEST(PercentBar, NothingIsFilledForAMaxOfZeroOrBelow)
{
    // Neither value can serve as a divisor for a percentage, so the bar has to stay empty.
    for (int max : {0, -1}) {
        PercentBar bar;
        bar.resize(410, 22);
        bar.setMax(max);
        bar.setPosition(0);
        EXPECT_EQ(bar.filledWidth(), 0) << max;
        EXPECT_EQ(bar.model().text(), "0 %") << max;
        const QImage image = bar.grab().toImage();
        EXPECT_EQ(image.pixel(2, 3), bar.palette().color(QPalette::Button).rgb()) << max;
    }
}

TEST(PercentBar, FilledWidthFollowsTheRules)
{
    struct Case
    {
        int max;
        // Applied in order; an ignored one leaves the position before it in force.
        std::vector<int> positions;
        // For example 408 * 3 / 8 = 153.
        int filled; // of 408 inner pixels
        const char* text;
    } cases[] = {
        {100, {25}, 102, "25 %"},     {100, {25, 101}, 102, "25 %"}, // beyond Max: ignored
        {100, {25, -1}, 102, "25 %"},                                // below Min: ignored
        {8, {1}, 51, "12 %"},                                        // 12.5 rounds to the even 12
        {8, {3}, 153, "38 %"},                                       // 37.5 rounds to the even 38
    };
    for (const Case& c : cases) {
        PercentBar bar;
        bar.resize(410, 22);
        bar.setMax(c.max);
        for (int position : c.positions)
            bar.setPosition(position);
        EXPECT_EQ(bar.filledWidth(), c.filled) << c.text;
        EXPECT_EQ(bar.model().text(), c.text);
    }
}
