#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** The undo record shared by cabinet and module moves. The rack keeps one as a tracker around
    gestures (PrepareForMove before, MoveIsFinished after) and performs a copy when anything
    moved; Position is what one entry remembers of a cabinet or module. */
template <typename Position>
class PositionRecord : public juce::UndoableAction
{
public:
    struct BeforeAfter
    {
        Position before;
        Position after;
    };

    explicit PositionRecord (ZephrinObjects* context)
        : objects (context)
    {
    }

    /** Copies both lists; the copy's first perform changes nothing, the moves being made already. */
    PositionRecord (const PositionRecord& other)
        : juce::UndoableAction(),
          objects (other.objects),
          prepared (other.prepared),
          moves (other.moves),
          skipFirstPerform (true)
    {
    }

    bool perform() override
    {
        if (skipFirstPerform)
        {
            skipFirstPerform = false;
            return true;
        }

        return MoveTo (false);
    }

    bool undo() override
    {
        return MoveTo (true);
    }

    int getSizeInUnits() override   { return 24; }

    int GetNumMoves() const noexcept   { return moves.size(); }

    ZephrinObjects* objects = nullptr;
    juce::Array<Position> prepared;
    juce::Array<BeforeAfter> moves;
    bool skipFirstPerform = false;

private:
    /** Puts every recorded cabinet or module where it was before (undoing) or after the moves. */
    virtual bool MoveTo (bool undoing) = 0;

    PositionRecord& operator= (const PositionRecord&) = delete;
};
