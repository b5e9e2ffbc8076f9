#include "framework/AbstractUndoRedoHandler.h"

namespace Vantor
{

void AbstractUndoRedoHandler::addAction(const Action& action)
{
    // The action may live in this history (a caller re-adding one it read):
    // copy it before the tail it may belong to goes.
    const Action copy(action);
    while (history.count - 1 > position)
        history.remove(history.count - 1);
    history.append(copy);
    ++position;
}

bool AbstractUndoRedoHandler::canUndo()
{
    return position >= 0;
}

bool AbstractUndoRedoHandler::canRedo()
{
    return history.count != 0 && position < history.count - 1;
}

bool AbstractUndoRedoHandler::undo()
{
    if (!canUndo())
        return false;
    const Action action(history.getNode(position)->value);
    --position;
    performUndo(action);
    return true;
}

bool AbstractUndoRedoHandler::redo()
{
    if (!canRedo())
        return false;
    ++position;
    const Action action(history.getNode(position)->value);
    performRedo(action);
    return true;
}

void AbstractUndoRedoHandler::clear()
{
    while (history.count > 0)
        history.remove(history.count - 1);
    position = -1;
}

} // namespace Vantor
