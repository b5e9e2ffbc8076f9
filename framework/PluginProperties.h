#pragma once

#include "core/Singleton.h"
#include "framework/ApplicationDescriptor.h"

// The product's descriptor: one process-wide instance with the product's
// values and the folders on disk it uses (banks, user manual, resource
// archive, and the installed factory banks). A folder that cannot be determined has a null path: loading and
// saving there are skipped, rather than falling back to a folder at the
// file-system root.
class PluginProperties : public Vantor::AudioApplicationDescriptor, public Vantor::Singleton<const PluginProperties>
{
public:
    // The Documents folder followed by "/Kelm Audio/Quarnet/Banks", found on
    // the first call and kept for the process.
    const Vantor::File& getBanksFolder() const override;
    // The user manual in the Documents folder.
    const Vantor::File& getManualFile() const;
    // "Kelm Audio/Quarnet/Resources" in the first common application-data
    // folder that holds the resource archive (Vantor::File::
    // findCommonApplicationDataFolder: $VANTOR_COMMON_APPDATA when set, else
    // the XDG data folders), found on the first call and kept for the process.
    const Vantor::File& getResourcesFolder() const;
    // "Kelm Audio/Quarnet/Banks" in the first common application-data folder
    // that holds it: the factory banks of an installation, copied into a
    // user's Banks folder when the user has none yet. Found on the first call
    // and kept for the process.
    const Vantor::File& getFactoryBanksFolder() const;

    bool hasBanksFolder() const { return isKnownFolder(getBanksFolder()); }
    bool hasManualFile() const { return isKnownFolder(getManualFile()); }
    bool hasResourcesFolder() const { return isKnownFolder(getResourcesFolder()); }

    // The path below a special folder; a null path when the folder itself is
    // unknown (null or empty) or is the file-system root.
    static Vantor::File folderBelow(const Vantor::File& base, const char* tail);
    static bool isKnownFolder(const Vantor::File& folder);

private:
    friend class Vantor::Singleton<const PluginProperties>;
    PluginProperties();
};
