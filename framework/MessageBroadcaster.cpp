/*
 * Adds and removes listeners in the broadcaster's set, which keeps each listener once.
 */
#include "framework/MessageBroadcaster.h"

namespace Vantor
{

void MessageBroadcaster::addMessageListener(MessageListener* listener)
{
    listeners.append(listener);
}

void MessageBroadcaster::removeMessageListener(MessageListener* listener)
{
    listeners.removeFirstMatching(listener);
}

} // namespace Vantor
