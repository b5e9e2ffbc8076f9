// Quarnet.lv2 through JUCE's LV2 hosting while a newer copy of it is
// installed in the test's own ~/.lv2, where a user's installation would be
// (JUCE also loads /usr/lib/lv2 and /usr/local/lib/lv2, and lilv keeps the
// newest version of a plug-in's URI): the host still loads the built
// bundle's library, so the hosting tests test what was built.

#include "support/QuarnetPluginFormats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace built_bundle_hosting_test
{

namespace
{

std::string loadedLibraries()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

} // namespace

TEST(BuiltBundleHosting, LV2LoadsTheBuiltBundleWhileANewerCopyIsInstalled)
{
    const juce::File copy =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".lv2/Quarnet.lv2");
    ASSERT_TRUE(copy.getParentDirectory().createDirectory());
    ASSERT_TRUE(juce::File(QUARNET_LV2_BUNDLE).copyDirectoryTo(copy));
    // A later version than any the build writes: lilv prefers it to an
    // older or equal one of the same URI.
    const juce::File dsp = copy.getChildFile("dsp.ttl");
    std::string text = dsp.loadFileAsString().toStdString();
    text = std::regex_replace(text, std::regex("lv2:(minor|micro)Version\\s+[0-9]+\\s*[;.]?"), "");
    text += "\n<" QUARNET_LV2_URI "> <http://lv2plug.in/ns/lv2core#minorVersion> 999 ;\n"
            "    <http://lv2plug.in/ns/lv2core#microVersion> 0 .\n";
    ASSERT_TRUE(dsp.replaceWithText(text));

    const quarnet_test::PluginFormat& lv2 = quarnet_test::pluginFormats()[1];
    ASSERT_STREQ(lv2.name, "LV2");
    std::unique_ptr<juce::AudioPluginInstance> instance = lv2.load(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    const std::string maps = loadedLibraries();
    const std::string built = juce::File(QUARNET_LV2_BUNDLE).getChildFile("Quarnet.so").getFullPathName().toStdString();
    const std::string copied = copy.getChildFile("Quarnet.so").getFullPathName().toStdString();
    EXPECT_NE(maps.find(built), std::string::npos) << "the built library is not loaded:\n" << maps;
    EXPECT_EQ(maps.find(copied), std::string::npos) << "the installed copy is loaded";
    instance.reset();
    copy.getParentDirectory().deleteRecursively();
}

} // namespace built_bundle_hosting_test
