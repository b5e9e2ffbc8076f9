#pragma once

#include "core/File.h"
#include "core/String.h"

#include <cstdint>

namespace Vantor
{

// The identity record of an application built on the framework: plug-in code,
// version, parameter count and its texts. The bundle identifier, the version
// texts and the full name are derived and rebuilt by the setters of what they
// are derived from.
class ApplicationDescriptor
{
public:
    ApplicationDescriptor();
    ApplicationDescriptor(const ApplicationDescriptor&) = default;
    ApplicationDescriptor& operator=(const ApplicationDescriptor&) = default;
    virtual ~ApplicationDescriptor() = default;

    // Same plug-in code and the same name byte for byte (case counts); the
    // other fields do not matter.
    virtual bool equals(const ApplicationDescriptor& other) const;

    virtual std::int32_t getPluginCode() const { return pluginCode; }
    virtual std::int32_t getVersionNumber() const { return versionNumber; }
    virtual std::int32_t getNumParameters() const { return numParameters; }
    virtual const String& getName() const { return name; }
    // The display name when it holds text, else the name.
    virtual const String& getDisplayName() const;
    virtual const String& getDescription() const { return description; }
    virtual const String& getVendor() const { return vendor; }
    virtual const String& getWebAddress() const { return webAddress; }
    virtual const String& getEmail() const { return email; }
    virtual const String& getBundleIdentifier() const { return bundleIdentifier; }
    virtual const String& getFullName() const { return fullName; }
    // Format 1: the four-part build version; any other format the three-part
    // version (major.minor.patch).
    virtual const String& getVersionString(std::uint8_t format) const;
    virtual const String& getAdditionalInfo() const { return additionalInfo; }

    virtual void setPluginCode(std::int32_t code) { pluginCode = code; }
    // Rebuilds the version texts, then the full name.
    virtual void setVersionNumber(std::int32_t number);
    virtual void setNumParameters(std::int32_t count) { numParameters = count; }
    // Rebuilds the bundle identifier, then the full name.
    virtual void setName(const String& text);
    virtual void setDisplayName(const String& text) { displayName = text; }
    virtual void setDescription(const String& text) { description = text; }
    // Rebuilds the bundle identifier.
    virtual void setVendor(const String& text);
    virtual void setWebAddress(const String& text) { webAddress = text; }
    virtual void setEmail(const String& text) { email = text; }
    virtual void setAdditionalInfo(const String& text) { additionalInfo = text; }
    // A dotted version text: the parts weigh 1000, 100, 10 and 1 ("1.2.3.4"
    // is 1234); a part that is no number counts 0, parts past the fourth add
    // nothing, and a part above 9 carries into the ones before it ("1.12.0"
    // is 2200).
    virtual void setVersion(const String& text);

    // The version number a dotted version text stands for (see setVersion).
    static std::int32_t parseVersionNumber(const String& text);

protected:
    void rebuildBundleIdentifier();
    void rebuildVersionStrings();
    void rebuildFullName();

    std::int32_t pluginCode;
    std::int32_t versionNumber;
    std::int32_t numParameters;
    String name;
    String displayName;
    String description;
    String vendor;
    String webAddress;
    String email;
    String bundleIdentifier;
    String versionString;
    String buildVersionString;
    String fullName;
    String additionalInfo;
    String architecture;
};

// What an audio application needs on top: channel counts, the folder its
// banks live in and the data format of its documents.
class AudioApplicationDescriptor : public ApplicationDescriptor
{
public:
    AudioApplicationDescriptor() = default;

    virtual std::int32_t getNumInputChannels() const { return numInputChannels; }
    virtual std::int32_t getNumOutputChannels() const { return numOutputChannels; }
    virtual bool getFlag() const { return flag; }
    // A null path when the folder is not known; loading and saving banks are
    // skipped then.
    virtual const File& getBanksFolder() const { return banksFolder; }
    virtual const String& getDataFormat() const { return dataFormat; }
    virtual void setNumInputChannels(std::int32_t count) { numInputChannels = count; }
    virtual void setNumOutputChannels(std::int32_t count) { numOutputChannels = count; }
    virtual void setFlag(bool value) { flag = value; }
    virtual void setBanksFolder(const File& folder) { banksFolder = folder; }
    virtual void setDataFormat(const String& text) { dataFormat = text; }

protected:
    std::int32_t numInputChannels = 2;
    std::int32_t numOutputChannels = 2;
    bool flag = false;
    File banksFolder;
    String dataFormat{"json"};
};

} // namespace Vantor
