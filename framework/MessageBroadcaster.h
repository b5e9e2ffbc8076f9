#pragma once

#include "core/Set.h"

namespace Vantor
{

// Receiver of a broadcaster's messages.
class MessageListener
{
public:
    virtual ~MessageListener() = default;
};

// Keeps the listeners registered with it, each once, in registration order.
// It does not own them.
class MessageBroadcaster
{
public:
    MessageBroadcaster() = default;
    MessageBroadcaster(const MessageBroadcaster&) = delete;
    MessageBroadcaster& operator=(const MessageBroadcaster&) = delete;
    virtual ~MessageBroadcaster() = default;

    // Appends the listener unless it is registered already.
    virtual void addMessageListener(MessageListener* listener);
    // Removes the listener, keeping the order of the others; nothing happens
    // when it is not registered.
    virtual void removeMessageListener(MessageListener* listener);

    const Set<MessageListener*>& getListeners() const noexcept { return listeners; }

protected:
    Set<MessageListener*> listeners;
};

} // namespace Vantor
