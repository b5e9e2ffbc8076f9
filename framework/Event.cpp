#include "framework/Event.h"

namespace Vantor
{

Event::Event(const String& eventName, Payload* eventPayload) : payload(eventPayload), name(eventName)
{
    if (payload != nullptr)
        payload->incReferenceCount();
}

Event::Event(const Event& other) : payload(other.payload), name(other.name)
{
    if (payload != nullptr)
        payload->incReferenceCount();
}

Event& Event::operator=(const Event& other)
{
    // Take the new reference first: the other event may hold the last
    // reference to our own payload through the same object.
    Payload* const previous = payload;
    payload = other.payload;
    if (payload != nullptr)
        payload->incReferenceCount();
    name = other.name;
    Payload::release(previous);
    return *this;
}

Event::~Event()
{
    Payload::release(payload);
}

} // namespace Vantor
