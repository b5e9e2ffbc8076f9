#pragma once

#include "core/ReferenceCountedObject.h"
#include "core/String.h"

namespace Vantor
{

// Something that happened, handed to a processor's event handler. The payload
// is shared by reference count, so events are cheap to pass by value: every
// copy holds one reference and releases it when it goes.
class Event
{
public:
    // Base of what an event carries.
    class Payload : public ReferenceCountedObject<Payload>
    {
    public:
        Payload() = default;
    };

    // An event of that name; the event takes one reference of the payload
    // (which may be null).
    explicit Event(const String& eventName, Payload* eventPayload = nullptr);
    Event(const Event& other);
    Event& operator=(const Event& other);
    virtual ~Event();

    const String& getName() const noexcept { return name; }
    Payload* getPayload() const noexcept { return payload; }

private:
    Payload* payload;
    String name;
};

} // namespace Vantor
