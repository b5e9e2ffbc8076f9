#pragma once

#include "core/LinkedList.h"
#include "core/Variant.h"

#include <cstdint>

namespace Vantor
{

// A linear undo history: the recorded actions, oldest first, and the index of
// the last applied one. Undo and redo move that index and hand the action to
// performUndo / performRedo, which a subclass implements for its own kinds of
// action. There is no limit on the number of actions.
class AbstractUndoRedoHandler
{
public:
    // One edit: its kind ("Parameter" or "Metadata"), what it changed (a
    // parameter index or a metadata name) and the values before and after.
    struct Action
    {
        Action() = default;
        Action(const Variant& actionKind, const Variant& actionKey, const Variant& before, const Variant& after)
            : kind(actionKind), key(actionKey), oldValue(before), newValue(after)
        {
        }

        Variant kind;
        Variant key;
        Variant oldValue;
        Variant newValue;
    };

    AbstractUndoRedoHandler() = default;
    AbstractUndoRedoHandler(const AbstractUndoRedoHandler&) = delete;
    AbstractUndoRedoHandler& operator=(const AbstractUndoRedoHandler&) = delete;
    virtual ~AbstractUndoRedoHandler() = default;

    // Drops the redo tail (newest first), then appends a copy of the action
    // and makes it the last applied one.
    virtual void addAction(const Action& action);
    virtual bool canUndo();
    virtual bool canRedo();
    // Steps back over the last applied action and reverts it; false, with
    // nothing changed, when there is nothing to undo. True whatever
    // performUndo did.
    virtual bool undo();
    // Steps forward to the next action and re-applies it; false, with nothing
    // changed, when there is nothing to redo.
    virtual bool redo();
    // Removes every action.
    virtual void clear();
    virtual void performUndo(const Action& action) = 0;
    virtual void performRedo(const Action& action) = 0;

    int getNumActions() const noexcept { return history.count; }
    int getPosition() const noexcept { return position; }
    // The action at the index (0 is the oldest); the caller keeps it in range.
    const Action& getAction(int index) const { return history.getNode(index)->value; }

protected:
    LinkedList<Action> history;
    // -1 when nothing can be undone; actions after it form the redo tail.
    std::int32_t position = -1;
};

} // namespace Vantor
