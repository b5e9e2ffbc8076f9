// The archive the build draws: every entry the editor asks for, at the frame
// sizes and counts its controls expect, looking like what it stands for, and
// the same bytes on every run of the generator.

#include "editor/resources/RoVaResourceLoader.h"

#include <gtest/gtest.h>

namespace
{

// One row per archive entry: the name asked of RoVaResourceLoader, the size of a single frame, and
// how many frames are stacked top to bottom in the image.
struct Expected
{
    const char* name;
    int frameWidth;
    int frameHeight;
    int numFrames;
};

// Eighteen rows, matching the entry count the first test expects of the built archive; e.g.
// KnobAmp.png is 129 frames of 80 pixels, so 10320 pixels tall.
const Expected expectedEntries[] = {
    {"AmpViewBack.png", 1620, 775, 1}, {"AmpViewFront.png", 1620, 775, 1},    {"Background.png", 1620, 775, 1},
    {"ButtonMetal.png", 40, 40, 2},    {"ButtonMetalWithLed.png", 48, 64, 2}, {"ButtonNextIC.png", 36, 72, 2},
    {"ButtonNextIR.png", 36, 72, 2},   {"ButtonPrevIC.png", 36, 72, 2},       {"ButtonPrevIR.png", 36, 72, 2},
    {"IconNext.png", 64, 64, 1},       {"IconPrev.png", 64, 64, 1},           {"IconResize.png", 64, 64, 1},
    {"IndicatorLed.png", 96, 96, 2},   {"Knob3Way.png", 64, 64, 3},           {"KnobAmp.png", 80, 80, 129},
    {"KnobIO.png", 48, 48, 128},       {"KnobNoiseGate.png", 56, 56, 128},    {"KnobPoweramp.png", 72, 72, 101}};

// Frames stack vertically, so pixel (x, y) of frame f sits on row f·frameHeight + y; e.g. KnobAmp
// frame 64 at (40, 26) is row 5146.
juce::Colour framePixel(const juce::Image& strip, int frameHeight, int frame, int x, int y)
{
    return strip.getPixelAt(x, frame * frameHeight + y);
}

// A weighted sum of the 0-to-1 channels, giving 1 for white and 0 for black; alpha is not
// included.
float luminance(juce::Colour c)
{
    return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

} // namespace

TEST(ArtworkArchive, HoldsEveryEntryAtItsFrameSizeAndCount)
{
    // The archive file is opened only to count its entries; the images themselves are fetched by
    // name through RoVaResourceLoader.
    juce::ZipFile zip(juce::File(QUARNET_BUILT_ARCHIVE));
    EXPECT_EQ(zip.getNumEntries(), 18);
    for (const Expected& e : expectedEntries)
    {
        const juce::Image image = RoVaResourceLoader::getImage(e.name);
        ASSERT_TRUE(image.isValid()) << e.name;
        EXPECT_EQ(image.getWidth(), e.frameWidth) << e.name;
        // Height must be a whole number of frames of the listed size.
        EXPECT_EQ(image.getHeight(), e.frameHeight * e.numFrames) << e.name;
        EXPECT_EQ(image.getHeight() / e.numFrames, e.frameHeight) << e.name;
    }
}

TEST(ArtworkArchive, KnobPointersTurnFromLowerLeftToLowerRight)
{
    // The amplifier knob: centre (40, 38.3), a black pointer on a light top.
    const juce::Image knob = RoVaResourceLoader::getImage("KnobAmp.png");
    ASSERT_TRUE(knob.isValid());
    // The pointer is far darker than the top where it lies in one frame and
    // not in the other.
    const auto pointerAt = [&knob](int frame, int x, int y, int otherFrame) {
        // Comparing the same pixel in two frames cancels the knob's own shading; the pointer must
        // be darker by more than 0.15.
        return luminance(framePixel(knob, 80, frame, x, y)) + 0.15f < luminance(framePixel(knob, 80, otherFrame, x, y));
    };
    // Points 9 pixels either side of the centre column 40 and about 8.7 below the centre row 38.3;
    // the first frame must show the pointer at the left point and the last (128) at the right.
    const int lowerLeftX = 31, lowerRightX = 49, lowerY = 47;
    EXPECT_TRUE(pointerAt(0, lowerLeftX, lowerY, 128));
    EXPECT_TRUE(pointerAt(128, lowerRightX, lowerY, 0));
    // Straight up in the middle frame.
    EXPECT_TRUE(pointerAt(64, 40, 26, 0));
    // Frame 64 is the middle of 129; (40, 26) lies about 12 pixels straight above the centre.
    EXPECT_LT(luminance(framePixel(knob, 80, 64, 40, 26)), 0.2f);
    // Transparent corners, so the panel shows round the knob.
    EXPECT_EQ(framePixel(knob, 80, 10, 0, 0).getAlpha(), 0);
}

TEST(ArtworkArchive, LampsAndSwitchesLightUpInTheirSecondFrame)
{
    const juce::Image lamp = RoVaResourceLoader::getImage("IndicatorLed.png");
    ASSERT_TRUE(lamp.isValid());
    // The same point in frames 0 and 1; the lit frame must be brighter by over 0.3 and reddish.
    const juce::Colour unlit = framePixel(lamp, 96, 0, 48, 56);
    const juce::Colour lit = framePixel(lamp, 96, 1, 48, 56);
    EXPECT_GT(luminance(lit), luminance(unlit) + 0.3f);
    EXPECT_GT(lit.getRed(), lit.getBlue());

    const juce::Image led = RoVaResourceLoader::getImage("ButtonMetalWithLed.png");
    ASSERT_TRUE(led.isValid());
    EXPECT_GT(luminance(framePixel(led, 64, 1, 24, 11)), luminance(framePixel(led, 64, 0, 24, 11)) + 0.3f);

    const juce::Image button = RoVaResourceLoader::getImage("ButtonMetal.png");
    ASSERT_TRUE(button.isValid());
    // For this button it is enough that the two frames differ at one point near the top.
    EXPECT_NE(framePixel(button, 40, 0, 20, 8), framePixel(button, 40, 1, 20, 8));
}

TEST(ArtworkArchive, PanelsShowTheAmplifierOverTheBackground)
{
    const juce::Image background = RoVaResourceLoader::getImage("Background.png");
    const juce::Image front = RoVaResourceLoader::getImage("AmpViewFront.png");
    const juce::Image back = RoVaResourceLoader::getImage("AmpViewBack.png");
    ASSERT_TRUE(background.isValid() && front.isValid() && back.isValid());
    // Two corners and the bottom centre of the 1620 × 775 panel must be fully opaque.
    for (const auto& [x, y] : {std::pair<int, int>{5, 5}, {810, 740}, {1610, 770}})
        EXPECT_EQ(background.getPixelAt(x, y).getAlpha(), 255) << x << "," << y;
    // The amplifier covers the middle; around it the background shows.
    for (const juce::Image* view : {&front, &back})
    {
        // Both views must be opaque at two points in the middle column and transparent at a corner
        // and at the bottom centre.
        EXPECT_EQ(view->getPixelAt(810, 300).getAlpha(), 255);
        EXPECT_EQ(view->getPixelAt(810, 521).getAlpha(), 255);
        EXPECT_EQ(view->getPixelAt(20, 20).getAlpha(), 0);
        EXPECT_EQ(view->getPixelAt(810, 740).getAlpha(), 0);
    }
}

TEST(ArtworkArchive, GeneratorWritesTheSameBytesEveryRun)
{
    // A fresh temporary name is taken and turned into a directory for the two runs.
    const juce::File folder = juce::File::createTempFile("artwork");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File first = folder.getChildFile("first.rsc");
    const juce::File second = folder.getChildFile("second.rsc");
    for (const juce::File& target : {first, second})
    {
        juce::ChildProcess tool;
        // The generator is run twice, each time into its own file, and each run must exit with
        // code 0.
        ASSERT_TRUE(tool.start(juce::StringArray{QUARNET_ARTWORK_TOOL, "--archive", target.getFullPathName()}));
        tool.waitForProcessToFinish(60000);
        ASSERT_EQ(tool.getExitCode(), 0u);
    }
    const juce::MemoryBlock built = bytesOf(juce::File(QUARNET_BUILT_ARCHIVE));
    EXPECT_GT(built.getSize(), 1000000u);
    // Both runs must match each other and the archive the build produced, so the output depends on
    // nothing that changes from one run to the next.
    EXPECT_TRUE(bytesOf(first) == bytesOf(second));
    EXPECT_TRUE(bytesOf(first) == built);
    folder.deleteRecursively();
}
