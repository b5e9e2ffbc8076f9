/*
 * Exercises two editor controls with the message loop pumped by the quarnet_test helpers. The
 * combo box's clickCallback runs before its list opens and may refill the items. hasPendingChange
 * reports an asynchronous or key-driven choice whose onChange has not yet been delivered, and
 * quiet (dontSendNotification) sets never leave it raised. The meter's setLevel rounds its level
 * to one of 48 steps, reports whether the shown step moved, and paints a white bar that turns red
 * at full scale. By default the bar fills from the right edge.
 */
#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/controls/VectorHorizontalMeter.h"

#include "editor/EditorTestSupport.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------
// Combo box

namespace
{

// Notes how many items the box holds when its list opens, and opens the list
// inside a parent component instead of on the desktop (no display needed).
class ListOpeningLook : public juce::LookAndFeel_V4
{
public:
    // JUCE asks for the popup options while opening the list, so the count recorded here shows
    // what the click callback left in the box; the parent keeps the menu inside a component.
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override
    {
        itemsWhenOpened.push_back(box.getNumItems());
        return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label).withParentComponent(&parent);
    }

    juce::Component parent;
    std::vector<int> itemsWhenOpened;
};

} // namespace

TEST(ComboBoxWithClickCallback, CallbackFillsTheListBeforeItOpens)
{
    // A list places itself on a display: the test process's own.
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    ListOpeningLook look;
    look.parent.setSize(400, 400);
    ComboBoxWithClickCallback box;
    box.setLookAndFeel(&look);
    look.parent.addAndMakeVisible(box);
    box.setBounds(10, 10, 120, 24);
    EXPECT_EQ(box.getName(), "");
    EXPECT_FALSE(static_cast<bool>(box.clickCallback));

    int calls = 0;
    // The callback refills the list with 2 + calls items, 3 on the first click and 4 on the
    // second, so the recorded counts {3, 4} prove it ran before each list opened.
    box.clickCallback = [&]
    {
        ++calls;
        box.clear(juce::dontSendNotification);
        for (int i = 1; i <= 2 + calls; ++i)
            box.addItem("Cabinet " + juce::String(i), i);
    };
    for (int click = 1; click <= 2; ++click)
    {
        // The list is dismissed straight away; messages are pumped until the box no longer reports
        // it active, so the next click starts from a closed list.
        box.showPopup();
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE(quarnet_test::pumpUntil([&] { return !box.isPopupActive(); })) << "the list stays open";
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(look.itemsWhenOpened, (std::vector<int>{3, 4}));

    // Without a callback the list opens as it is.
    box.clickCallback = nullptr;
    box.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(quarnet_test::pumpUntil([&] { return !box.isPopupActive(); })) << "the list stays open";
    // With no callback nothing refills the box, so the four items from the last fill remain.
    EXPECT_EQ(look.itemsWhenOpened.back(), 4);
    box.setLookAndFeel(nullptr);
}

TEST(ComboBoxWithClickCallback, TellsWhileAChoiceWaitsToBeDelivered)
{
    ComboBoxWithClickCallback box;
    box.addItem("Mono", 1);
    box.addItem("Stereo", 2);
    int delivered = 0;
    box.onChange = [&] { ++delivered; };

    // A quiet set leaves nothing pending, an asynchronous set stays pending until the message loop
    // delivers onChange, and a synchronous set delivers at once and leaves nothing pending.
    box.setSelectedId(1, juce::dontSendNotification);
    EXPECT_FALSE(box.hasPendingChange());
    box.setSelectedId(2, juce::sendNotificationAsync);
    EXPECT_TRUE(box.hasPendingChange());
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return delivered > 0; })) << "the choice was not delivered";
    EXPECT_FALSE(box.hasPendingChange());
    EXPECT_EQ(delivered, 1);
    box.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_FALSE(box.hasPendingChange());
    EXPECT_EQ(delivered, 2);
}

TEST(ComboBoxWithClickCallback, AChoiceByTheKeysWaitsThroughQuietSetsAndQuietSetsNeverWait)
{
    ComboBoxWithClickCallback box;
    box.addItem("Mono", 1);
    box.addItem("Mono/Stereo", 2);
    box.addItem("Stereo", 3);
    int delivered = 0;
    box.onChange = [&] { ++delivered; };
    box.setSelectedId(1, juce::dontSendNotification);

    // The user steps down the list with a key: JUCE moves the selection itself.
    EXPECT_TRUE(box.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    // The key press moves the selection from id 1 to id 2 and leaves a change pending.
    EXPECT_EQ(box.getSelectedId(), 2);
    EXPECT_TRUE(box.hasPendingChange());
    // What an owner does quietly meanwhile leaves the choice waiting.
    box.setText("Mono/Stereo", juce::dontSendNotification);
    // Both quiet calls select the item already chosen (index 1 is id 2), and the key's choice must
    // still be delivered.
    box.setSelectedItemIndex(1, juce::dontSendNotification);
    EXPECT_TRUE(box.hasPendingChange());
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return delivered > 0; })) << "the choice was not delivered";
    EXPECT_FALSE(box.hasPendingChange());
    EXPECT_EQ(delivered, 1);

    // Quiet sets, wherever they move the selection, leave nothing waiting.
    box.setSelectedId(3, juce::dontSendNotification);
    // Each quiet change here, including clearing and refilling the list, must leave nothing
    // pending.
    EXPECT_FALSE(box.hasPendingChange());
    box.setText("Stereo?", juce::dontSendNotification);
    EXPECT_FALSE(box.hasPendingChange());
    box.clear(juce::dontSendNotification);
    box.addItem("Mono", 1);
    EXPECT_FALSE(box.hasPendingChange());
    // Draining the queue leaves delivered at 1, so none of the quiet changes posted an onChange.
    ASSERT_TRUE(quarnet_test::deliverPostedMessages());
    EXPECT_EQ(delivered, 1);
}

// ---------------------------------------------------------------------------
// Meter

TEST(VectorHorizontalMeter, StartsEmptyWithTheFooterColours)
{
    // A new meter fills from the right, shows level 0, and uses a white fill on dark grey.
    const VectorHorizontalMeter meter("Meter");
    EXPECT_EQ(meter.getName(), "Meter");
    EXPECT_FALSE(meter.fillsFromLeft);
    EXPECT_EQ(meter.level, 0.0);
    EXPECT_EQ(meter.shownLevel, 0.0);
    EXPECT_EQ(meter.fillColour, juce::Colour(0xFFFFFFFF));
    EXPECT_EQ(meter.backgroundColour, juce::Colour(0xFF333333));
}

TEST(VectorHorizontalMeter, LevelIsQuantisedToFortyEightSteps)
{
    // Rounding is to the nearest 1/48. For example, 0.01·48 = 0.48 gives step 0, 0.011·48 = 0.528
    // gives step 1, and 0.99·48 = 47.52 gives step 48. Values above 1 clamp to 1 and values below
    // 0 clamp to 0. NaN and infinity both read as 0.
    const struct
    {
        float level;
        double shown;
    } cases[] = {{0.01f, 0.0}, {0.011f, 1.0 / 48.0}, {0.99f, 1.0},         {0.5f, 0.5},    {2.0f, 1.0},
                 {-1.0f, 0.0}, {0.25f, 0.25},        {std::nanf(""), 0.0}, {INFINITY, 0.0}};
    for (const auto& c : cases)
    {
        VectorHorizontalMeter meter({});
        meter.setLevel(c.level);
        EXPECT_NEAR(meter.getShownLevel(), c.shown, 1.0e-12) << c.level;
    }
}

TEST(VectorHorizontalMeter, RepaintsOnlyWhenTheStepChanges)
{
    VectorHorizontalMeter meter({});
    // setLevel returns true only when the step moves. Here 0.005 gives step 0, the same as the
    // start; 0.505 gives step 24, the same as 0.5; 0.53 gives step 25. The raw level is stored
    // even when the step is unchanged.
    EXPECT_FALSE(meter.setLevel(0.005f)); // still step 0
    EXPECT_TRUE(meter.setLevel(0.5f));
    EXPECT_FALSE(meter.setLevel(0.5f));
    EXPECT_FALSE(meter.setLevel(0.505f)); // the same step
    EXPECT_EQ(meter.level, static_cast<double>(0.505f));
    EXPECT_TRUE(meter.setLevel(0.53f));
    EXPECT_TRUE(meter.setLevel(0.0f));
}

TEST(VectorHorizontalMeter, BarGrowsFromItsEdgeAndTurnsRedAtFullScale)
{
    VectorHorizontalMeter meter({});
    // At 90 pixels wide, a quarter fill from the right covers 67.5 to 90. Pixel 67 is only partly
    // covered, so the test looks at 66 and 68 instead; from the left the fill covers 0 to 22.5, so
    // 21 and 23.
    meter.setSize(90, 8);
    meter.setLevel(0.25f);
    // From the right edge: 67.5 to 90.
    EXPECT_EQ(EditorTest::pixelOf(meter, 66, 4), juce::Colour(0xFF333333));
    EXPECT_EQ(EditorTest::pixelOf(meter, 68, 4), juce::Colour(0xFFFFFFFF));
    EXPECT_EQ(EditorTest::pixelOf(meter, 89, 7), juce::Colour(0xFFFFFFFF));

    // The snapshot repaints the meter, so flipping the field is enough without another setLevel.
    meter.fillsFromLeft = true;
    EXPECT_EQ(EditorTest::pixelOf(meter, 0, 0), juce::Colour(0xFFFFFFFF));
    EXPECT_EQ(EditorTest::pixelOf(meter, 21, 4), juce::Colour(0xFFFFFFFF));
    EXPECT_EQ(EditorTest::pixelOf(meter, 23, 4), juce::Colour(0xFF333333));

    meter.setLevel(0.99f);
    // 0.99 rounds to the full step, which paints the bar red.
    EXPECT_EQ(EditorTest::pixelOf(meter, 45, 4), juce::Colour(0xFFFF0000));
    meter.setLevel(0.0f);
    EXPECT_EQ(EditorTest::pixelOf(meter, 0, 4), juce::Colour(0xFF333333));
}
