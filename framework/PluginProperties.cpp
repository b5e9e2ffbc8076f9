/*
 * Sets the product descriptor's fixed values and works out the folders it uses on disk. Each
 * folder getter keeps a function-local static built by folderBelow, so its path is fixed at the
 * first call for the rest of the process. A base that is missing, relative or a root becomes a
 * null File, which isKnownFolder reports as unknown.
 */
#include "framework/PluginProperties.h"

using Vantor::File;
using Vantor::String;

PluginProperties::PluginProperties()
{
    setPluginCode(0x514B5256); // 'QKRV'
    setName("Quarnet");
    setDescription("Quarnet");
    setVendor("Kelm Audio");
    setVersion("1.0.0");
    setNumInputChannels(2);
    setNumOutputChannels(2);
    setFlag(false);
    setNumParameters(38);
}

const File& PluginProperties::getBanksFolder() const
{
    static const File folder =
        folderBelow(File::getSpecialLocation(File::userDocumentsDirectory), "/Kelm Audio/Quarnet/Banks");
    return folder;
}

const File& PluginProperties::getManualFile() const
{
    static const File file = folderBelow(File::getSpecialLocation(File::userDocumentsDirectory),
                                         "/Kelm Audio/Quarnet/Manual/Kelm Audio - RoVa User Manual.pdf");
    return file;
}

const File& PluginProperties::getResourcesFolder() const
{
    // The archive the resource loader reads: "Quarnet.rsc".
    static const File folder =
        folderBelow(File::findCommonApplicationDataFolder(String("Kelm Audio/Quarnet/Resources/Quarnet.rsc")),
                    "/Kelm Audio/Quarnet/Resources");
    return folder;
}

const File& PluginProperties::getFactoryBanksFolder() const
{
    static const File folder =
        folderBelow(File::findCommonApplicationDataFolder(String("Kelm Audio/Quarnet/Banks")), "/Kelm Audio/Quarnet/Banks");
    return folder;
}

File PluginProperties::folderBelow(const File& base, const char* tail)
{
    const String& path = base.getPath();
    // A root ("/", or a drive's "C:" on Windows) is its own parent.
    if (!File::isAbsolutePath(path) || base.getParentDirectory().getPath().equals(path))
        return File();
    // The tail is joined by plain concatenation, which is why every tail starts with a slash.
    return File(path + tail);
}

bool PluginProperties::isKnownFolder(const File& folder)
{
    return !folder.getPath().isEmpty();
}
