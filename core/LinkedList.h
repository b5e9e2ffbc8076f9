#pragma once

#include <cstdint>

namespace Vantor
{

// Doubly linked list reached from its last node (the undo history appends at
// the end and walks back from there). Indexes are not checked: 0 <= index < count.
template <typename T>
class LinkedList
{
public:
    struct Node
    {
        Node(const T& newValue, Node* previousNode) : value(newValue), next(nullptr), previous(previousNode) {}

        T value;
        Node* next;
        Node* previous;
    };

    LinkedList() = default;

    // Nodes are owned by exactly one list.
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    virtual ~LinkedList()
    {
        Node* node = last;
        while (node != nullptr)
        {
            Node* const previousNode = node->previous;
            delete node;
            node = previousNode;
        }
        last = nullptr;
        count = 0;
    }

    void append(const T& value)
    {
        // The node copies the value before anything is relinked, so appending an
        // element of this very list is safe.
        Node* const node = new Node(value, last);
        if (last != nullptr)
            last->next = node;
        last = node;
        ++count;
    }

    // Index 0 is the first node; the walk starts at the last one.
    Node* getNode(int index) const
    {
        Node* node = last;
        for (int steps = count - 1 - index; steps > 0; --steps)
            node = node->previous;
        return node;
    }

    T remove(int index)
    {
        Node* const node = getNode(index);
        T result(node->value);

        if (node->previous != nullptr)
            node->previous->next = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            last = node->previous;

        --count;
        delete node;
        return result;
    }

    std::int32_t count = 0;
    Node* last = nullptr;
};

} // namespace Vantor
