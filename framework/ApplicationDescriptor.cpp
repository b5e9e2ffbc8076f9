/*
 * Implements the descriptor's derived texts: the setters of the version number, the name and the
 * vendor store the value and then rebuild the bundle identifier, the version texts and the full
 * name that depend on it. The full name is built from the three-part version text, so the version
 * texts must be rebuilt before it. parseVersionNumber folds a dotted text into one number with
 * decimal weights, and rebuildVersionStrings splits that number back into four digits.
 */
#include "framework/ApplicationDescriptor.h"

#include "core/StringBuilder.h"

#include <cmath>

namespace Vantor
{
namespace
{
String formatInt(std::int32_t value)
{
    // Sixteen bytes hold any 32-bit value in decimal, sign and terminator included ("-2147483648"
    // is eleven characters).
    char buffer[16];
    NumberText::formatInteger(buffer, sizeof(buffer), value, "%i");
    return String(buffer);
}

// The processor the program was built for, as `uname -m` names it.
#if defined(__aarch64__)
constexpr const char* builtArchitecture = "aarch64";
#elif defined(__x86_64__) || defined(_M_X64)
constexpr const char* builtArchitecture = "x86_64";
#else
#error "name this processor's architecture"
#endif
} // namespace

ApplicationDescriptor::ApplicationDescriptor()
    : pluginCode(0),
      versionNumber(100),
      numParameters(0),
      name("My Application"),
      description("My Application Description"),
      vendor("Vantor Amps"),
      webAddress("https://www.vantoramps.com"),
      email("support@vantoramps.com"),
      bundleIdentifier("com.vantoramps.myapplication"),
      versionString("0.1.0"),
      buildVersionString("0.1.0.0"),
      // Stored as it is: the rebuild rule would add the architecture.
      fullName("My Application v0.1.0"),
      architecture(builtArchitecture)
{
}

bool ApplicationDescriptor::equals(const ApplicationDescriptor& other) const
{
    // A null name on the other side never matches, even when both descriptors are the same object.
    return getPluginCode() == other.getPluginCode() && !other.getName().isNull() && getName().equals(other.getName());
}

const String& ApplicationDescriptor::getDisplayName() const
{
    return displayName.isEmpty() ? name : displayName;
}

const String& ApplicationDescriptor::getVersionString(std::uint8_t format) const
{
    return format == 1 ? buildVersionString : versionString;
}

void ApplicationDescriptor::setVersionNumber(std::int32_t number)
{
    versionNumber = number;
    // The version texts come first because rebuildFullName reads versionString.
    rebuildVersionStrings();
    rebuildFullName();
}

void ApplicationDescriptor::setName(const String& text)
{
    name = text;
    rebuildBundleIdentifier();
    rebuildFullName();
}

void ApplicationDescriptor::setVendor(const String& text)
{
    vendor = text;
    rebuildBundleIdentifier();
}

void ApplicationDescriptor::setVersion(const String& text)
{
    setVersionNumber(parseVersionNumber(text));
}

std::int32_t ApplicationDescriptor::parseVersionNumber(const String& text)
{
    // Wrapping arithmetic: an absurd part gives some number, never undefined
    // behaviour.
    std::uint32_t number = 0;
    // The first part weighs 10^3. From the fifth part on, pow gives 0.1, 0.01 and so on, which
    // truncate to 0, so those parts add nothing. Example: "2.0.5" is 2000 + 0 + 50 = 2050.
    int exponent = 3;
    StringTokenizer tokenizer(text);
    while (tokenizer.hasMoreTokens())
    {
        const String token = tokenizer.nextToken();
        const auto weight = static_cast<std::uint32_t>(std::trunc(std::pow(10.0, exponent)));
        // A negative part wraps around and so subtracts: "1.-1" is 1000 + 100 * (2^32 - 1), which
        // is 900 modulo 2^32.
        number += weight * static_cast<std::uint32_t>(String::parseInt(token.getBytes()));
        --exponent;
    }
    return static_cast<std::int32_t>(number);
}

void ApplicationDescriptor::rebuildBundleIdentifier()
{
    const String identifier = String("com.") + vendor + "." + name;
    // Only spaces are removed; dots and other characters stay. Vendor "Big Room" and name "Echo
    // Box" give "com.bigroom.echobox".
    bundleIdentifier = identifier.replace(String(" "), String::empty).toLowerCase();
}

void ApplicationDescriptor::rebuildVersionStrings()
{
    const std::int32_t major = versionNumber / 1000;
    const std::int32_t minor = (versionNumber % 1000) / 100;
    const std::int32_t patch = (versionNumber % 100) / 10;
    const std::int32_t build = versionNumber % 10;
    versionString = formatInt(major) + "." + formatInt(minor) + "." + formatInt(patch);
    buildVersionString = versionString + "." + formatInt(build);
}

void ApplicationDescriptor::rebuildFullName()
{
    // With the defaults and an x86_64 build this is "My Application v0.1.0 x86_64".
    fullName = name + " v" + versionString + " " + architecture;
}

} // namespace Vantor
