#pragma once

#include "core/Singleton.h"
#include "framework/ApplicationDescriptor.h"

// The product's descriptor: one process-wide instance with the product's
// values and the three folders on disk it uses (banks, user manual, resource
// archive). A folder that cannot be determined has a null path: loading and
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
    // The common application-data folder followed by
    // "/Kelm Audio/Quarnet/Resources", where the resource archive lives.
    const Vantor::File& getResourcesFolder() const;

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
