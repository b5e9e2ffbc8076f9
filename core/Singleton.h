#pragma once

#include "core/ReferenceCountedObject.h"

namespace Vantor
{

// Marks a class of which the process keeps exactly one instance. The instance
// is a function-local static: created, thread-safely, at first use and
// destroyed at exit. A class with a private constructor befriends
// Singleton<T> to let getInstance build it.
template <typename T>
class Singleton : private Uncopyable
{
public:
    static T& getInstance()
    {
        static T instance;
        return instance;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
};

} // namespace Vantor
