#pragma once

#include "core/HashMap.h"
#include "core/String.h"

namespace Vantor
{

// Maps the parameters of one component (sources) onto those of another
// (targets), both ways, by index or by name. The index maps and the name maps
// are independent. A forwarding component asks hasTarget for a changed
// parameter and, when it has one, sets getTarget's parameter on its inner block.
class ParameterBinder
{
public:
    ParameterBinder() = default;
    virtual ~ParameterBinder() = default;

    // The bound target, or fallback when source has none.
    virtual int getTarget(int source, int fallback);
    // The bound target; -1 when source has none.
    virtual int getTarget(int source);
    virtual int getSource(int target, int fallback);
    virtual int getSource(int target);
    virtual bool hasTarget(int source);
    virtual bool hasSource(int target);

    // References into the map (or to the fallback), valid until the binding
    // changes or the binder goes.
    virtual const String& getTarget(const String& source, const String& fallback);
    // The shared null String when source has no target.
    virtual const String& getTarget(const String& source);
    virtual const String& getSource(const String& target, const String& fallback);
    virtual const String& getSource(const String& target);
    virtual bool hasTarget(const String& source);
    virtual bool hasSource(const String& target);

    // Sets both directions; earlier bindings of either side are not looked
    // for, so a replaced target keeps its reverse entry.
    virtual void bind(int source, int target);
    // Removes the forward key source and the reverse key target, independently.
    virtual void unbind(int source, int target);
    // Forward entries only.
    virtual int getNumIndexBindings();
    virtual void bind(const String& source, const String& target);
    virtual void unbind(const String& source, const String& target);
    virtual int getNumNameBindings();

private:
    HashMap<int, int> targetsByIndex{16, 0.75f};
    HashMap<int, int> sourcesByIndex{16, 0.75f};
    HashMap<String, String> targetsByName{16, 0.75f};
    HashMap<String, String> sourcesByName{16, 0.75f};
};

} // namespace Vantor
