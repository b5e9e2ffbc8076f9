/*
 * Checks the undo/redo history kept by AbstractUndoRedoHandler through a subclass that logs each
 * action it is handed. The position is the index of the last applied action, and -1 means none is
 * applied. undo hands back the action at the position and steps left. redo steps right and hands
 * over the next action. addAction drops every action right of the position before appending, and
 * the history stores its own copy of the action.
 */
#include "framework/AbstractUndoRedoHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vantor::AbstractUndoRedoHandler;
using Vantor::Variant;
using Action = AbstractUndoRedoHandler::Action;

namespace
{

// Writes down every action it is asked to revert or re-apply as "u:<key>" or
// "r:<key>" with the value it would apply.
class RecordingHandler : public AbstractUndoRedoHandler
{
public:
    void performUndo(const Action& action) override
    {
        calls.push_back("u:" + text(action.key) + "=" + text(action.oldValue));
    }
    void performRedo(const Action& action) override
    {
        calls.push_back("r:" + text(action.key) + "=" + text(action.newValue));
    }

    // Lists every stored key in order, whatever the position, so a test can see which actions
    // survived an addAction or clear.
    std::vector<std::string> keys() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < getNumActions(); ++i)
            result.push_back(text(getAction(i).key));
        return result;
    }

    std::vector<std::string> calls;

private:
    // Covers the three Variant kinds these tests build; doubles go through std::to_string, so 0.25
    // becomes "0.250000" as the parameter test expects, and any other kind gives "?", which no
    // expectation matches.
    static std::string text(const Variant& v)
    {
        if (v.isString())
            return v.getString().getBytes();
        if (v.isInt())
            return std::to_string(v.getInt());
        if (v.isDouble())
            return std::to_string(v.getDouble());
        return "?";
    }
};

// The second argument becomes the action's key, which is why the calls read "u:A=a0" and not
// "Metadata".
Action metadataAction(const char* name, const char* before, const char* after)
{
    return Action(Variant("Metadata"), Variant(name), Variant(before), Variant(after));
}

} // namespace

TEST(UndoRedoHistory, StartsEmptyWithNothingToUndoOrRedo)
{
    RecordingHandler handler;
    // With an empty history both undo and redo return false and reach neither perform method.
    EXPECT_EQ(handler.getPosition(), -1);
    EXPECT_FALSE(handler.canUndo());
    EXPECT_FALSE(handler.canRedo());
    EXPECT_FALSE(handler.undo());
    EXPECT_FALSE(handler.redo());
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(handler.getPosition(), -1);
}

TEST(UndoRedoHistory, UndoAndRedoWalkTheHistoryHandingOverOldAndNewValues)
{
    RecordingHandler handler;
    handler.addAction(metadataAction("A", "a0", "a1"));
    handler.addAction(metadataAction("B", "b0", "b1"));
    // After two adds the position is the index of the last one, B at 1, and nothing lies right of
    // it.
    EXPECT_EQ(handler.getPosition(), 1);
    EXPECT_TRUE(handler.canUndo());
    EXPECT_FALSE(handler.canRedo()) << "nothing to redo right after adding";
    EXPECT_FALSE(handler.redo());

    EXPECT_TRUE(handler.undo());
    EXPECT_TRUE(handler.undo());
    EXPECT_FALSE(handler.undo());
    EXPECT_EQ(handler.getPosition(), -1);
    EXPECT_TRUE(handler.redo());
    EXPECT_TRUE(handler.redo());
    EXPECT_FALSE(handler.redo());
    EXPECT_EQ(handler.getPosition(), 1);

    // Undo runs back from B and hands over old values; redo runs forward from A and hands over new
    // values.
    const std::vector<std::string> expected{"u:B=b0", "u:A=a0", "r:A=a1", "r:B=b1"};
    EXPECT_EQ(handler.calls, expected);
    EXPECT_EQ(handler.getNumActions(), 2) << "undo and redo remove nothing";
}

TEST(UndoRedoHistory, ANewActionAfterUndoDropsTheRedoTail)
{
    RecordingHandler handler;
    handler.addAction(metadataAction("A", "0", "1"));
    handler.addAction(metadataAction("B", "0", "1"));
    handler.addAction(metadataAction("C", "0", "1"));
    handler.undo();
    handler.undo();
    EXPECT_EQ(handler.getPosition(), 0);
    EXPECT_TRUE(handler.canRedo());

    // Trace: history A,B,C with position 0 after two undos; adding D drops B and C, appends D at
    // index 1 and moves the position there.
    handler.addAction(metadataAction("D", "0", "1"));
    EXPECT_EQ(handler.keys(), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(handler.getPosition(), 1);
    EXPECT_FALSE(handler.canRedo());

    handler.calls.clear();
    handler.undo();
    handler.undo();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"u:D=0", "u:A=0"}));

    // Adding after undoing everything replaces the whole history.
    handler.addAction(metadataAction("E", "0", "1"));
    // From position -1 the whole history counts as redo tail, so E is left alone at index 0.
    EXPECT_EQ(handler.keys(), (std::vector<std::string>{"E"}));
    EXPECT_EQ(handler.getPosition(), 0);
}

TEST(UndoRedoHistory, AnActionWithEqualValuesIsRecordedLikeAnyOther)
{
    // A parameter gesture that ends where it started still becomes a step.
    RecordingHandler handler;
    handler.addAction(Action(Variant("Parameter"), Variant(3), Variant(0.25), Variant(0.25)));
    EXPECT_EQ(handler.getNumActions(), 1);
    EXPECT_TRUE(handler.undo());
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"u:3=0.250000"}));
}

TEST(UndoRedoHistory, ReAddingAnActionFromTheRedoTailKeepsItsValues)
{
    RecordingHandler handler;
    handler.addAction(metadataAction("A", "0", "1"));
    handler.addAction(metadataAction("B", "2", "3"));
    handler.undo();
    // B sits in the redo tail that this add drops, yet the re-added B must keep "2" and "3".
    handler.addAction(handler.getAction(1));
    ASSERT_EQ(handler.keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(handler.getAction(1).oldValue == Variant("2"));
    EXPECT_TRUE(handler.getAction(1).newValue == Variant("3"));
}

TEST(UndoRedoHistory, ClearEmptiesTheHistory)
{
    RecordingHandler handler;
    handler.addAction(metadataAction("A", "0", "1"));
    handler.addAction(metadataAction("B", "0", "1"));
    handler.undo();
    // Clear also drops the pending redo tail, so the next add starts again at index 0.
    handler.clear();
    EXPECT_EQ(handler.getNumActions(), 0);
    EXPECT_EQ(handler.getPosition(), -1);
    EXPECT_FALSE(handler.canUndo());
    EXPECT_FALSE(handler.canRedo());
    handler.addAction(metadataAction("C", "0", "1"));
    EXPECT_EQ(handler.keys(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(handler.getPosition(), 0);
}

TEST(UndoRedoHistory, ActionsAreCopiesOfWhatWasAdded)
{
    RecordingHandler handler;
    Action action = metadataAction("Routing", "Mono", "Stereo");
    handler.addAction(action);
    // Changing the local after the add does not reach the stored action: redo still applies
    // "Stereo".
    action.newValue = Variant("Mono/Stereo");
    handler.undo();
    handler.redo();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"u:Routing=Mono", "r:Routing=Stereo"}));
}
