#pragma once

#include <vector>

namespace testing_support
{

// Objects that log their deletion, so a test sees exactly what an owning
// container deleted and in which order.
struct DeletionLog
{
    std::vector<int> deleted;
};

struct Tracked
{
    Tracked(int newId, DeletionLog& newLog) : id(newId), log(newLog) {}
    virtual ~Tracked() { log.deleted.push_back(id); }

    int id;
    DeletionLog& log;
};

} // namespace testing_support
