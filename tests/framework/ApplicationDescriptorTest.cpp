/*
 * Checks the descriptor's default values and how its setters rebuild the texts derived from them:
 * the bundle identifier, the two version strings and the full name. It also covers version-text
 * parsing and the narrow equality rule. The product's PluginProperties singleton is then checked
 * for its fixed values and the folders it derives from the home, documents and data locations.
 */
#include "framework/ApplicationDescriptor.h"
#include "framework/PluginProperties.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using framework_test::text;

namespace
{
// The processor these tests were built for, as the full name ends.
#if defined(__aarch64__)
const std::string architecture = "aarch64";
#else
// The full name set up by any setter below ends with this processor name, so these expectations
// differ per build.
const std::string architecture = "x86_64";
#endif
} // namespace

using Vantor::ApplicationDescriptor;
using Vantor::AudioApplicationDescriptor;
using Vantor::File;
using Vantor::String;

TEST(ApplicationDescriptor, DefaultValues)
{
    const AudioApplicationDescriptor d;
    EXPECT_EQ(d.getPluginCode(), 0);
    EXPECT_EQ(d.getVersionNumber(), 100);
    EXPECT_EQ(d.getNumParameters(), 0);
    EXPECT_EQ(text(d.getName()), "My Application");
    EXPECT_EQ(text(d.getDisplayName()), "My Application") << "no display name: the name";
    EXPECT_EQ(text(d.getDescription()), "My Application Description");
    EXPECT_EQ(text(d.getVendor()), "Vantor Amps");
    // Built as "com." plus the vendor and the name, both lower-cased with spaces removed, as the
    // rebuild test shows for two names.
    EXPECT_EQ(text(d.getBundleIdentifier()), "com.vantoramps.myapplication");
    EXPECT_EQ(text(d.getVersionString(0)), "0.1.0");
    EXPECT_EQ(text(d.getVersionString(1)), "0.1.0.0");
    // Here the full name has no processor suffix, while after each setter in the tests below it
    // ends with one.
    EXPECT_EQ(text(d.getFullName()), "My Application v0.1.0");
    EXPECT_TRUE(d.getAdditionalInfo().isNull());
    EXPECT_FALSE(d.getWebAddress().isEmpty());
    EXPECT_FALSE(d.getEmail().isEmpty());

    EXPECT_EQ(d.getNumInputChannels(), 2);
    EXPECT_EQ(d.getNumOutputChannels(), 2);
    EXPECT_FALSE(d.getFlag());
    EXPECT_TRUE(d.getBanksFolder().getPath().isNull());
    EXPECT_EQ(text(d.getDataFormat()), "json");
}

TEST(ApplicationDescriptor, NameAndVendorRebuildTheBundleIdentifier)
{
    ApplicationDescriptor d;
    d.setName("Big Amp");
    EXPECT_EQ(text(d.getBundleIdentifier()), "com.vantoramps.bigamp");
    EXPECT_EQ(text(d.getFullName()), "Big Amp v0.1.0 " + architecture);
    d.setVendor("Acme Sound");
    EXPECT_EQ(text(d.getBundleIdentifier()), "com.acmesound.bigamp");
    EXPECT_EQ(text(d.getFullName()), "Big Amp v0.1.0 " + architecture) << "the vendor is not part of the full name";
}

TEST(ApplicationDescriptor, VersionNumberRebuildsTheVersionTextsAndFullName)
{
    ApplicationDescriptor d;
    d.setVersionNumber(1234);
    EXPECT_EQ(d.getVersionNumber(), 1234);
    EXPECT_EQ(text(d.getVersionString(0)), "1.2.3");
    EXPECT_EQ(text(d.getVersionString(1)), "1.2.3.4");
    EXPECT_EQ(text(d.getFullName()), "My Application v1.2.3 " + architecture);
}

TEST(ApplicationDescriptor, VersionTextsWeighTheirPartsAndCarry)
{
    // Each part is weighed and summed, so "1.12.0" gives 1000 + 12·100 = 2200, and "1.x.3" gives
    // 1000 + 0 + 3·10 = 1030.
    const struct
    {
        const char* text;
        int number;
        const char* shown;
    } cases[] = {
        {"0.1.0", 100, "0.1.0"},
        {"1.0.0", 1000, "1.0.0"},
        {"1.2.3.4", 1234, "1.2.3"},
        {"2", 2000, "2.0.0"},
        {".1.0.", 1000, "1.0.0"},       // outer dots trimmed
        {"1..2", 1200, "1.2.0"},        // a run of dots separates once
        {"1.12.0", 2200, "2.2.0"},      // a two-digit part carries
        {"1.2.3.4.5.6", 1234, "1.2.3"}, // parts past the fourth add nothing
        {"1.x.3", 1030, "1.0.3"},       // not a number: 0
        {"", 0, "0.0.0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ApplicationDescriptor d;
        d.setVersion(c.text);
        EXPECT_EQ(d.getVersionNumber(), c.number);
        EXPECT_EQ(text(d.getVersionString(0)), c.shown);
    }
}

TEST(ApplicationDescriptor, DisplayNameFallsBackToTheNameWhenEmpty)
{
    ApplicationDescriptor d;
    // An empty display name is answered with the name, which itself stays unchanged.
    d.setDisplayName(String::empty);
    EXPECT_EQ(text(d.getDisplayName()), "My Application");
    d.setDisplayName("Shown");
    EXPECT_EQ(text(d.getDisplayName()), "Shown");
    EXPECT_EQ(text(d.getName()), "My Application");
}

TEST(ApplicationDescriptor, EqualityLooksOnlyAtPluginCodeAndExactName)
{
    ApplicationDescriptor a;
    ApplicationDescriptor b;
    b.setVendor("Other");
    b.setVersionNumber(4321);
    b.setDescription("Other");
    // Vendor, version and description differ, yet the two are equal.
    EXPECT_TRUE(a.equals(b));

    b.setName("my application");
    EXPECT_FALSE(a.equals(b)) << "case counts";
    b.setName("My Application");
    b.setPluginCode(1);
    EXPECT_FALSE(a.equals(b));

    ApplicationDescriptor unnamed;
    unnamed.setName(String());
    EXPECT_FALSE(a.equals(unnamed));
    // A null name makes equals false even when a descriptor is compared with itself.
    EXPECT_FALSE(unnamed.equals(unnamed)) << "a null name equals nothing";
}

TEST(PluginProperties, ProductValues)
{
    const PluginProperties& p = PluginProperties::getInstance();
    // getInstance returns one object on every call.
    EXPECT_EQ(&p, &PluginProperties::getInstance());
    EXPECT_EQ(p.getPluginCode(), 0x514B5256);
    EXPECT_EQ(text(p.getName()), "Quarnet");
    EXPECT_EQ(text(p.getDisplayName()), "Quarnet");
    EXPECT_EQ(text(p.getDescription()), "Quarnet");
    EXPECT_EQ(text(p.getVendor()), "Kelm Audio");
    EXPECT_EQ(text(p.getBundleIdentifier()), "com.kelmaudio.quarnet");
    EXPECT_EQ(p.getVersionNumber(), 1000);
    EXPECT_EQ(text(p.getVersionString(0)), "1.0.0");
    EXPECT_EQ(text(p.getVersionString(1)), "1.0.0.0");
    EXPECT_EQ(text(p.getFullName()), "Quarnet v1.0.0 " + architecture);
    EXPECT_EQ(p.getNumInputChannels(), 2);
    EXPECT_EQ(p.getNumOutputChannels(), 2);
    EXPECT_EQ(p.getNumParameters(), 38);
    EXPECT_FALSE(p.getFlag());
    EXPECT_EQ(text(p.getDataFormat()), "json");
}

// The tests run with HOME and the common application-data folder inside the
// build tree, so the folders are known and predictable. CTest runs this once
// more without the override (PluginProperties.FoldersComeFromTheXdgDataFolders),
// with XDG data folders of which a later one holds the archive and another
// the factory banks, and names those two folders.
// HOME and the XDG folders: tests/support/windows-skips.cmake.
#ifndef _WIN32
TEST(PluginProperties, FoldersComeFromTheSpecialLocations)
{
    const char* home = std::getenv("HOME");
    const char* common = std::getenv("VANTOR_COMMON_APPDATA");
    const char* resourcesData = std::getenv("QUARNET_EXPECTED_RESOURCES_DATA");
    const char* banksData = std::getenv("QUARNET_EXPECTED_BANKS_DATA");
    ASSERT_NE(home, nullptr);
    // Either the common data override is set, or CTest names both expected XDG folders; under the
    // override both data folders lie below that one folder.
    ASSERT_TRUE(common != nullptr || (resourcesData != nullptr && banksData != nullptr));
    if (common != nullptr)
        resourcesData = banksData = common;
    const std::string documents = text(File::getSpecialLocation(File::userDocumentsDirectory).getPath());
    // rfind at position 0 is a prefix test: the documents path must start with HOME.
    ASSERT_EQ(documents.rfind(home, 0), 0u) << "Documents lies in HOME";

    const PluginProperties& p = PluginProperties::getInstance();
    EXPECT_EQ(text(p.getBanksFolder().getPath()), documents + "/Kelm Audio/Quarnet/Banks");
    EXPECT_EQ(text(p.getManualFile().getPath()),
              documents + "/Kelm Audio/Quarnet/Manual/Kelm Audio - RoVa User Manual.pdf");
    EXPECT_EQ(text(p.getResourcesFolder().getPath()), std::string(resourcesData) + "/Kelm Audio/Quarnet/Resources");
    EXPECT_EQ(text(p.getFactoryBanksFolder().getPath()), std::string(banksData) + "/Kelm Audio/Quarnet/Banks");
    EXPECT_TRUE(p.hasBanksFolder());
    EXPECT_TRUE(p.hasManualFile());
    EXPECT_TRUE(p.hasResourcesFolder());
    // The same address on two calls shows the folder is held and returned by reference, not built
    // again.
    EXPECT_EQ(&p.getBanksFolder(), &p.getBanksFolder()) << "built once";

    // Through the base class the product's folder is what callers see.
    const AudioApplicationDescriptor& base = p;
    EXPECT_EQ(text(base.getBanksFolder().getPath()), documents + "/Kelm Audio/Quarnet/Banks");
}
#endif

TEST(PluginProperties, AnUnknownOrRootFolderGivesNoPath)
{
    const char* tail = "/Kelm Audio/Quarnet/Banks";
    // A File with no path gives a null path below it, and isKnownFolder rejects that result.
    EXPECT_TRUE(PluginProperties::folderBelow(File(), tail).getPath().isNull());
    EXPECT_FALSE(PluginProperties::isKnownFolder(PluginProperties::folderBelow(File(), tail)));
#ifdef _WIN32
    const char* const root = "C:\\";
    const char* const documents = "C:\\Users\\user\\Documents";
    const char* const banks = "C:\\Users\\user\\Documents\\Kelm Audio\\Quarnet\\Banks";
#else
    const char* const root = "/";
    const char* const documents = "/home/user/Documents";
    const char* const banks = "/home/user/Documents/Kelm Audio/Quarnet/Banks";
#endif
    // A root folder also yields a null path; a documents folder gets the tail appended with the
    // platform's separator.
    EXPECT_TRUE(PluginProperties::folderBelow(File(root), tail).getPath().isNull()) << "never a folder at the root";
    EXPECT_EQ(text(PluginProperties::folderBelow(File(documents), tail).getPath()), banks);
    EXPECT_TRUE(PluginProperties::isKnownFolder(File(documents)));
}
