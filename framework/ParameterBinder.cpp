/*
 * Keeps two pairs of hash maps, one pair keyed by integer index and one by name, each with a
 * forward map from source to target and a reverse map from target to source. bind and unbind write
 * both maps of a pair, each lookup reads one map, and the two pairs never touch each other. The
 * counts report the forward map only, so they can differ from the reverse map's size after
 * rebinding.
 */
#include "framework/ParameterBinder.h"

namespace Vantor
{

int ParameterBinder::getTarget(int source, int fallback)
{
    // An absent key gives fallback either way: here through the membership test, and below through
    // the null check.
    if (!hasTarget(source))
        return fallback;
    const auto* entry = targetsByIndex.findEntry(source);
    return entry != nullptr ? entry->value : fallback;
}

int ParameterBinder::getTarget(int source)
{
    const auto* entry = targetsByIndex.findEntry(source);
    // A source bound to target -1 also returns -1, so only hasTarget tells that case from a
    // missing binding.
    return entry != nullptr ? entry->value : -1;
}

int ParameterBinder::getSource(int target, int fallback)
{
    if (!hasSource(target))
        return fallback;
    const auto* entry = sourcesByIndex.findEntry(target);
    return entry != nullptr ? entry->value : fallback;
}

int ParameterBinder::getSource(int target)
{
    const auto* entry = sourcesByIndex.findEntry(target);
    return entry != nullptr ? entry->value : -1;
}

bool ParameterBinder::hasTarget(int source)
{
    return targetsByIndex.findEntry(source) != nullptr;
}

bool ParameterBinder::hasSource(int target)
{
    return sourcesByIndex.findEntry(target) != nullptr;
}

const String& ParameterBinder::getTarget(const String& source, const String& fallback)
{
    if (!hasTarget(source))
        return fallback;
    const auto* entry = targetsByName.findEntry(source);
    return entry != nullptr ? entry->value : fallback;
}

const String& ParameterBinder::getTarget(const String& source)
{
    const auto* entry = targetsByName.findEntry(source);
    return entry != nullptr ? entry->value : String::null;
}

const String& ParameterBinder::getSource(const String& target, const String& fallback)
{
    if (!hasSource(target))
        return fallback;
    const auto* entry = sourcesByName.findEntry(target);
    return entry != nullptr ? entry->value : fallback;
}

const String& ParameterBinder::getSource(const String& target)
{
    const auto* entry = sourcesByName.findEntry(target);
    return entry != nullptr ? entry->value : String::null;
}

bool ParameterBinder::hasTarget(const String& source)
{
    return targetsByName.findEntry(source) != nullptr;
}

bool ParameterBinder::hasSource(const String& target)
{
    return sourcesByName.findEntry(target) != nullptr;
}

void ParameterBinder::bind(int source, int target)
{
    // Example: bind(3, 7) then bind(3, 9) leaves 3 mapped to 9 forward, but reverse holds both 7
    // and 9 mapped to 3, so getSource(7) still answers 3.
    targetsByIndex.set(source, target);
    sourcesByIndex.set(target, source);
}

void ParameterBinder::unbind(int source, int target)
{
    // Each key is removed whether or not the two were bound to each other: unbind(3, 8) after
    // bind(3, 7) drops the forward 3 but leaves the reverse 7.
    targetsByIndex.remove(source);
    sourcesByIndex.remove(target);
}

int ParameterBinder::getNumIndexBindings()
{
    return targetsByIndex.count;
}

void ParameterBinder::bind(const String& source, const String& target)
{
    targetsByName.set(source, target);
    sourcesByName.set(target, source);
}

void ParameterBinder::unbind(const String& source, const String& target)
{
    targetsByName.remove(source);
    sourcesByName.remove(target);
}

int ParameterBinder::getNumNameBindings()
{
    return targetsByName.count;
}

} // namespace Vantor
