/*
 * Implements a jack that groups several sub-jacks and opens into a round platter on which they can
 * be reached one by one. While closed it sits in its module panel and stands for its sub-jacks;
 * opening moves it into the rack, and closing brings it back. AnimateToPlatter() and
 * ClosePlatter() set the start and target bounds, and ContinueAnimation() steps between them on a
 * timer, placing the sub-jacks as it goes. The flags platterOpen and animating tell the mouse,
 * paint and layout code which state holds. Cables go through CableHost, bus membership through
 * BusHost, and sub-jacks are created by the Java twin.
 */
#include "widgets/ZephrinMultiJack.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/BusHost.h"
#include "widgets/CableHost.h"
#include "widgets/ControlRack.h"
#include "widgets/JackMenu.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeFrame.h"

#include <algorithm>
#include <vector>

ZephrinMultiJack::ZephrinMultiJack (ZephrinObjects* objects, int type)
    : ZephrinComponent (objects, this),
      jackType (type)
{
    setBufferedToImage (true);
    // Listening to itself lets componentMovedOrResized() redraw the attached cables whenever this
    // component changes place or size.
    addComponentListener (this);
}

ZephrinMultiJack::~ZephrinMultiJack()
{
    removeComponentListener (this);
    stopTimer (deleteTimerId);
    stopTimer (busMarkerTimerId);
    // Leaves the bus while the object is still whole, because the bus host is handed this pointer.
    // No undo step is recorded for it.
    SetBusAssignment (0, false);

    // The sub-jacks are owned here. Each is taken out of the component tree before it is deleted,
    // and entries whose jack has already gone are passed over.
    for (auto& ref : subJacks)
    {
        if (auto* jack = ref.get())
        {
            removeChildComponent (jack);
            delete jack;
        }
    }

    subJacks.clear();
    // RemoveJack() may have set jacks aside whose delete timer has not fired yet; they are freed
    // here instead.
    deletePending();
    masterReference.clear();
}

// Takes over a sub-jack, ignoring null and one that is already listed. It starts hidden, since
// sub-jacks are shown only for the platter.
void ZephrinMultiJack::AddJack (ZephrinJack* jack)
{
    if (jack == nullptr || IndexOf (jack) >= 0)
        return;

    // Read before the add, so the child is inserted at the same index as its entry in the list.
    const auto count = subJacks.size();
    jack->setVisible (false);
    subJacks.add (jack);
    addChildComponent (jack, count);
    jack->setTopLeftPosition (0, 0);

    // With a skin in place, the newcomer copies the size of the first sub-jack and then loads the
    // skin. Without one, it takes the size of this component, but only if it has no width yet.
    if (! skin.skinId.isNull())
    {
        if (auto* first = GetJack (0); first != nullptr && first != jack)
            jack->setSize (first->getWidth(), first->getHeight());

        jack->OnLoadSkin (skin);
    }
    else if (jack->getWidth() == 0)
    {
        jack->setSize (getWidth(), getHeight());
    }
}

// Asks the Java twin for a new sub-jack and finds it by the returned id. The twin must have put it
// into subJacks by the time the call returns. The result is null if there is no twin or method, if
// the id is 0, or if no entry carries that id.
ZephrinJack* ZephrinMultiJack::AddNewJack (bool undoable)
{
    auto* engine = JavaEngine::mEngine;

    if (addJackMethod == nullptr || engine == nullptr || javaTwin == nullptr)
        return nullptr;

    const auto id = engine->Call<jlong> (javaTwin, addJackMethod);

    if (id == 0)
        return nullptr;

    ZephrinJack* added = nullptr;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && (jlong) jack->zephrinID == id)
            added = jack;

    // The first argument tells the kind of change: 0 for an added sub-jack here, 1 for a removed
    // one in RemoveJack().
    if (added != nullptr && undoable)
        if (auto* host = CableHost::of (zephrinObjects))
            host->recordSubJackChange (0, *added);

    return added;
}

// Tells the twin, records the undo step, takes the sub-jack out of the panel and the list, and
// leaves the deletion to a timer. An id that matches no sub-jack changes nothing.
void ZephrinMultiJack::RemoveJack (unsigned int id, bool undoable)
{
    ZephrinJack* jack = nullptr;

    for (auto& ref : subJacks)
        if (auto* candidate = ref.get(); candidate != nullptr && candidate->zephrinID == id)
            jack = candidate;

    if (jack == nullptr)
        return;

    if (auto* engine = JavaEngine::mEngine; engine != nullptr && removeJackMethod != nullptr && javaTwin != nullptr)
        engine->Call<bool> (javaTwin, removeJackMethod, (jlong) id);

    // Recorded while the jack still has its owner and its place in the list, both of which are
    // taken away below.
    if (undoable)
        if (auto* host = CableHost::of (zephrinObjects))
            host->recordSubJackChange (1, *jack);

    // Out of the registries at once: undo may give its id to a new sub-jack before it is deleted.
    if (auto* panel = jack->owner.get())
        panel->UnregisterJack (jack);

    jack->owner = nullptr;

    if (auto* panel = module.get())
        panel->RemoveZephrinComponent (jack);

    removeChildComponent (jack);
    subJacks.remove (IndexOf (jack));
    // The object outlives this call, so a pointer held further up the call stack stays usable
    // until the timer fires.
    pendingDelete.add (jack);

    // A running delay is not restarted. A jack that joins it waits only for the time that is left,
    // and is freed together with the earlier ones.
    if (! isTimerRunning (deleteTimerId))
        startTimer (deleteTimerId, deleteDelayMs);
}

// Changes the list order alone, not the stacking of the child components. The order matters
// because GetJack (0) sets the platter measurements and FirstCabledJack() picks the first match.
// An index out of range or a jack that is not listed leaves the order as it is.
void ZephrinMultiJack::MoveJackToIndex (ZephrinJack* jack, int index)
{
    const auto current = IndexOf (jack);

    if (index < 0 || index >= subJacks.size() || current < 0 || current == index)
        return;

    subJacks.move (current, index);
}

// Gives null both for an index out of range and for an entry whose sub-jack has been deleted, so
// callers need one test for both.
ZephrinJack* ZephrinMultiJack::GetJack (int index) const
{
    return juce::isPositiveAndBelow (index, subJacks.size()) ? subJacks.getReference (index).get() : nullptr;
}

int ZephrinMultiJack::IndexOf (const ZephrinJack* jack) const
{
    for (int i = 0; i < subJacks.size(); ++i)
        if (subJacks.getReference (i).get() == jack)
            return i;

    return -1;
}

// Prefers the first free sub-jack in list order and has a new one made, as an undoable step, only
// when all are cabled. It can still return null, when AddNewJack() fails.
ZephrinJack* ZephrinMultiJack::GetNextEmptyJack()
{
    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && ! jack->HasCable())
            return jack;

    return AddNewJack (true);
}

ZephrinJack* ZephrinMultiJack::FirstCabledJack() const
{
    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->HasCable())
            return jack;

    return nullptr;
}

// One cabled sub-jack is enough for OnMouseOverMultiJack() to arm the hover timer; mouseDown()
// wants two before a press opens the platter.
int ZephrinMultiJack::CountCabledJacks() const
{
    int count = 0;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->HasCable())
            ++count;

    return count;
}

void ZephrinMultiJack::SetName (juce::String newName)
{
    ZephrinComponent::SetName (newName);
    setName (newName);

    for (auto& ref : subJacks)
        if (auto* jack = ref.get())
            jack->SetName (newName);
}

void ZephrinMultiJack::OnLoadSkin (SkinObj& newSkin)
{
    jackImage.Load (newSkin, "jack", false);

    for (auto& ref : subJacks)
        if (auto* jack = ref.get())
            jack->OnLoadSkin (newSkin);
}

juce::String ZephrinMultiJack::WantsSkinType()
{
    return SkinType (jackType);
}

void ZephrinMultiJack::UpdateAttachedCables()
{
    auto* host = CableHost::of (zephrinObjects);

    if (host == nullptr)
        return;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->cableId != 0)
            host->refreshCable (jack->cableId);
}

// Counts the area of a sub-jack as part of this component even where it reaches beyond the bounds.
// DoContextMenu() also calls this directly, with a pointer position that may lie anywhere.
bool ZephrinMultiJack::hitTest (int x, int y)
{
    if (x >= 0 && y >= 0 && x < getWidth() && y < getHeight())
        return true;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->getBounds().contains (x, y))
            return true;

    return false;
}

void ZephrinMultiJack::paint (juce::Graphics& g)
{
    const auto state = ! isEnabled() ? StateImage::disabled : (hover ? StateImage::hover : StateImage::normal);

    // ClosePlatter() clears this flag at once, so the closing animation already shows the plain
    // jack image.
    if (platterOpen)
    {
        // Six sub-jacks have a ready-made image. For other counts a disc is drawn with a hole
        // inset by a quarter of the width: 80 pixels give an inset of 20 and a hole 40 wide.
        if (subJacks.size() == 6)
        {
            platterImage.Paint (g, state);
            return;
        }

        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const auto q = 0.25f * w;
        g.setColour (juce::Colour (0xff3d3d3d));
        g.fillEllipse (0.0f, 0.0f, w, h);
        g.setColour (juce::Colour (0xff8f8f8e));
        g.drawEllipse (0.0f, 0.0f, w, h, 2.0f);
        g.setColour (juce::Colour (0xff232323));
        g.fillEllipse (q, q, juce::jmax (0.0f, w - 2.0f * q), juce::jmax (0.0f, h - 2.0f * q));
        return;
    }

    jackImage.Paint (g, state);

    // On a bus, PaintBusAssignment() draws a marker over the jack, so no plug is painted.
    if (busChannel != 0)
        return;

    if (auto* host = CableHost::of (zephrinObjects))
        for (auto& ref : subJacks)
            if (auto* jack = ref.get(); jack != nullptr && jack->HasCable())
            {
                // A closed jack shows one plug at most, that of the first cabled sub-jack.
                host->paintPlug (g, jack->cableId, *jack, *this);
                break;
            }
}

void ZephrinMultiJack::resized()
{
    // homeBounds must keep the place within the module, so sizes taken on while in the rack or in
    // motion are not recorded. moved() keeps the same rule.
    if (platterOpen || animating)
        return;

    homeBounds = getBounds();

    for (auto& ref : subJacks)
    {
        if (auto* jack = ref.get())
        {
            if (jack->getWidth() == 0)
                jack->setSize (getWidth(), getHeight());

            jack->setTopLeftPosition (0, 0);
        }
    }
}

void ZephrinMultiJack::moved()
{
    if (! platterOpen && ! animating)
        homeBounds = getBounds();
}

// Folds the jack types into three bus kinds: 0 and 1 give kind 0, 4 and 5 give kind 1, and the
// rest give kind 2. SkinType() draws its lines differently: type 6 has bus kind 2 but the plain
// "jack" skin.
int ZephrinMultiJack::BusKind (int type)
{
    if (type == 0 || type == 1)
        return 0;

    if (type == 4 || type == 5)
        return 1;

    return 2;
}

juce::String ZephrinMultiJack::SkinType (int type)
{
    if (type == 2 || type == 3)
        return "midijack";

    if (type == 4 || type == 5)
        return "polyjack";

    return "jack";
}

void ZephrinMultiJack::timerCallback (int timerId)
{
    switch (timerId)
    {
        case deleteTimerId:
            // Timers repeat until stopped, so this one ends itself to run once.
            stopTimer (deleteTimerId);
            deletePending();
            break;

        case hoverOpenTimerId:
            // The pointer may have left since the timer was armed, so its position is checked
            // again before the platter opens.
            if (hover && pointerInside())
                AnimateToPlatter (false);

            stopTimer (hoverOpenTimerId);
            break;

        case frameTimerId:
            ContinueAnimation();
            break;

        case leaveTimerId:
            // Keeps polling for as long as the pointer stays on the platter; ClosePlatter() stops
            // the timer.
            if (platterOpen && ! pointerInside())
                ClosePlatter();

            break;

        case busMarkerTimerId:
            stepBusMarker();
            break;

        default:
            break;
    }
}

//==============================================================================
juce::Component* ZephrinMultiJack::GetRack() const
{
    // The rack is found as the parent of the cable layer. A null result means the platter can
    // neither open nor close.
    auto* host = CableHost::of (zephrinObjects);
    auto* layer = host != nullptr ? host->cableLayer() : nullptr;
    return layer != nullptr ? layer->getParentComponent() : nullptr;
}

juce::int64 ZephrinMultiJack::nowMs()
{
    return juce::Time::currentTimeMillis();
}

bool ZephrinMultiJack::pointerInside() const
{
    // Reads the desktop pointer directly, because the timer callbacks that ask have no mouse event
    // to go by.
    return getLocalBounds().contains (getLocalPoint (nullptr, juce::Desktop::getMousePosition()));
}

// Lifts the jack out of its module into the rack, works out the platter bounds and starts the
// animation towards them. Without a rack or a home module nothing happens. The touch flag selects
// the interval at which the leave timer checks the pointer.
void ZephrinMultiJack::AnimateToPlatter (bool touch)
{
    auto* rack = GetRack();
    auto* home = module.get();

    if (rack == nullptr || home == nullptr)
        return;

    toFront (false);
    stopTimer (hoverOpenTimerId);
    // Both flags are set before the parent and bounds change; otherwise moved() and resized()
    // would overwrite homeBounds with rack coordinates.
    platterOpen = true;
    animating = true;

    // Converted while the jack is still in its old parent, since the result depends on that chain
    // of parents. setBounds() below uses it to keep the jack at the same spot in the rack.
    const auto position = rack->getLocalPoint (this, juce::Point<int>());
    animFrom = rack->getLocalArea (home, homeBounds);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    setVisible (true);
    rack->addAndMakeVisible (this);

    // Puts the cables back above the platter, which was just added on top. The layer cannot be
    // null here because GetRack() was found through it.
    if (auto* host = CableHost::of (zephrinObjects))
        host->cableLayer()->toFront (false);

    setBounds (position.x, position.y, getWidth(), getHeight());

    auto target = getBounds();

    // Leaves room for one sub-jack on each side: a jack at (100, 100) of size 20 with sub-jacks of
    // size 20 gives (80, 80) and size 60.
    if (auto* first = GetJack (0))
    {
        const auto jw = first->getWidth();
        const auto jh = first->getHeight();
        target = { target.getX() - jw, target.getY() - jh, juce::jmax (0, target.getWidth() + 2 * jw),
                   juce::jmax (0, target.getHeight() + 2 * jh) };

        // From seven sub-jacks on, the ring may need more room. Its circumference allows one and a
        // half jack widths for each: 12 jacks of width 20 need 360, a radius of about 57.3. The
        // diameter of 114.6 exceeds 60 by 54 whole pixels, so 27 are added on each side and the
        // platter becomes 114 wide.
        if (const auto n = subJacks.size(); n >= 7)
        {
            const auto r = (float) jw * 1.5f * (float) n / juce::MathConstants<float>::twoPi;

            if (2.0f * r > (float) target.getWidth())
            {
                const auto t = (int) (2.0f * r - (float) target.getWidth());

                if (t >= 2)
                {
                    const auto half = t / 2;
                    target = { target.getX() - half, target.getY() - half, juce::jmax (0, target.getWidth() + 2 * half),
                               juce::jmax (0, target.getHeight() + 2 * half) };
                }
            }
        }
    }

    // Shifts the platter back into the rack without resizing it: in a rack 500 wide, a platter 60
    // wide at x 460 moves to 440.
    if (target.getX() < 0)
        target.setX (0);
    else if (target.getRight() > rack->getWidth())
        target.setX (rack->getWidth() - target.getWidth());

    if (target.getY() < 0)
        target.setY (0);
    else if (target.getBottom() > rack->getHeight())
        target.setY (rack->getHeight() - target.getHeight());

    animTo = target;
    animStart = nowMs();

    for (auto& ref : subJacks)
        if (auto* jack = ref.get())
            jack->setVisible (true);

    startTimer (frameTimerId, frameMs);
    startTimer (leaveTimerId, touch ? leaveAfterTouchMs : leaveMs);
    // The first step runs at once, so with animations switched off the platter is fully open
    // before this method returns.
    ContinueAnimation();
}

// Starts the way back. The jack stays a child of the rack until ContinueAnimation() reaches the
// end and returns it to its module.
void ZephrinMultiJack::ClosePlatter()
{
    auto* rack = GetRack();
    auto* home = module.get();

    if (rack == nullptr || home == nullptr)
        return;

    stopTimer (leaveTimerId);
    stopTimer (hoverOpenTimerId);
    // Stays set while platterOpen goes false, so homeBounds remains protected until the jack is
    // back home.
    animating = true;
    hover = false;
    platterOpen = false;
    // Starts from the present bounds, so a platter that closes before it has fully opened does not
    // jump.
    animFrom = getBounds();
    animTo = rack->getLocalArea (home, homeBounds);
    animStart = nowMs();
    startTimer (frameTimerId, frameMs);
    ContinueAnimation();
}

// Moves the bounds one step towards the target and rearranges the sub-jacks. At the end it stops
// the frame timer and, when closing, hides the sub-jacks and hands the jack back to its module. If
// the rack or the module has gone, the animation stops where it is.
void ZephrinMultiJack::ContinueAnimation()
{
    auto* rack = GetRack();
    auto* home = module.get();

    if (rack == nullptr || home == nullptr)
    {
        stopTimer (frameTimerId);
        animating = false;
        return;
    }

    const auto elapsed = nowMs() - animStart;
    auto* host = CableHost::of (zephrinObjects);
    auto t = 1.0f;

    // t stays at 1, which means finished, when the time is up or animations are switched off.
    if (elapsed <= animationMs && host != nullptr && host->PlatterAnimationsOn())
        t = (float) elapsed / (float) animationMs;

    // The module may move within the rack while the platter closes, so the target is worked out
    // anew for each frame.
    if (! platterOpen)
        animTo = rack->getLocalArea (home, homeBounds);

    if (t >= 1.0f)
    {
        setBounds (animTo);
    }
    else
    {
        // Linear between the two values: from 100 to 40 at t = 0.5 gives 100 - 30 = 70.
        const auto step = [t] (int from, int to) { return from - (int) ((float) (from - to) * t); };
        setBounds (step (animFrom.getX(), animTo.getX()), step (animFrom.getY(), animTo.getY()),
                   step (animFrom.getWidth(), animTo.getWidth()), step (animFrom.getHeight(), animTo.getHeight()));
    }

    placeSubJacks();

    if (t < 1.0f)
        return;

    if (! platterOpen)
        for (auto& ref : subJacks)
            if (auto* jack = ref.get())
                jack->setVisible (false);

    animating = false;
    stopTimer (frameTimerId);

    if (platterOpen)
        return;

    // The position is still in rack coordinates, so it is converted to those of the module before
    // the parent changes.
    const auto origin = home->getLocalPoint (rack, getPosition());
    rack->removeChildComponent (this);
    setVisible (true);
    home->addAndMakeVisible (this);
    // Both flags are clear by now, so a change of position reaches moved() and is recorded in
    // homeBounds again.
    setBounds (origin.x, origin.y, getWidth(), getHeight());
}

// Spreads the sub-jacks over equal slots on a ring and tries to give each slot the one whose cable
// leads in that direction. The sub-jacks are first sorted by the angle of the jack at the other
// end of their cable; then each slot takes one out of the list, so none is placed twice.
void ZephrinMultiJack::placeSubJacks()
{
    struct Record
    {
        ZephrinJack* jack;
        double angle;
        bool hasPartner;
        juce::Point<int> partner;
    };

    auto* rack = GetRack();
    const auto n = subJacks.size();

    if (rack == nullptr || n == 0 || GetJack (0) == nullptr)
        return;

    // In double: a partner exactly between two slots' reach must not fall to the nearer one by rounding.
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto halfPi = juce::MathConstants<double>::halfPi;
    const auto centre = [] (juce::Rectangle<int> r) { return juce::Point<int> (r.getX() + r.getWidth() / 2, r.getY() + r.getHeight() / 2); };
    const auto myCentre = centre (rack->getLocalArea (this, getLocalBounds()));
    auto* host = CableHost::of (zephrinObjects);
    std::vector<Record> records;

    for (auto& ref : subJacks)
    {
        auto* jack = ref.get();

        if (jack == nullptr)
            continue;

        Record record { jack, 0.0, false, {} };
        auto* partner = host != nullptr && jack->HasCable() ? host->partnerJackOf (jack->cableId, *jack) : nullptr;

        if (partner != nullptr)
        {
            auto* partnerParent = partner->getParentComponent();
            // Measured from the corner of the partner's parent, with the partner's own size, so
            // the place of the partner within its parent does not matter.
            const auto origin = partnerParent != nullptr ? rack->getLocalPoint (partnerParent, juce::Point<int>())
                                                         : rack->getLocalPoint (nullptr, juce::Point<int>());
            record.partner = centre ({ origin.x, origin.y, partner->getWidth(), partner->getHeight() });
            // Turns the direction into a clockwise angle with 0 pointing up: a partner straight to
            // the right gives pi - pi / 2 = pi / 2, and one straight below gives -pi, which
            // becomes pi.
            auto angle = std::atan2 ((double) (myCentre.y - record.partner.y), (double) (myCentre.x - record.partner.x)) - halfPi;

            if (angle < 0.0)
                angle += twoPi;

            record.angle = std::fmod (angle, twoPi);
            record.hasPartner = true;
        }

        // Inserting after equal angles keeps such sub-jacks in list order, so they do not change
        // places from one frame to the next.
        auto at = std::upper_bound (records.begin(), records.end(), record.angle,
                                    [] (double a, const Record& r) { return a < r.angle; });
        records.insert (at, record);
    }

    // The slots are top left corners, so half a jack is taken off the centre and the radius. A
    // platter 60 wide with jacks of 20 has radius 20 and centre 20; its first slot, on the right,
    // is at (40, 20) and just touches the edge.
    const auto jw = GetJack (0)->getWidth();
    const auto radius = juce::jmax (1, getWidth() / 2 - jw / 2);
    const auto cx = getWidth() / 2 - jw / 2;
    const auto cy = getHeight() / 2 - jw / 2;
    const auto step = twoPi / (double) n;

    // n also counts entries whose sub-jack has gone, so the records can run out before the slots
    // do.
    for (int k = 0; k < n && ! records.empty(); ++k)
    {
        const auto a = (double) k * step + halfPi;
        const auto x = cx + (int) (std::sin (a) * (double) radius);
        const auto y = cy - (int) (std::cos (a) * (double) radius);
        const auto p = rack->getLocalPoint (this, juce::Point<int> (x, y));

        auto chosen = records.end();
        auto best = 2000000.0f;

        for (auto it = records.begin(); it != records.end(); ++it)
        {
            // Only partners less than one slot away in angle compete. With four slots the step is
            // pi / 2, so a partner at pi / 2 suits the slot at pi / 2 but not the one at pi.
            if (! it->hasPartner || std::abs (a - it->angle) >= step)
                continue;

            const auto dx = it->partner.x - p.x;
            const auto dy = it->partner.y - p.y;
            const auto distance = std::sqrt ((float) (dx * dx + dy * dy));

            if (distance < best)
            {
                best = distance;
                chosen = it;
            }
        }

        // A slot with no fitting partner goes to a sub-jack without one. If none is left, it takes
        // the first remaining record, whose cable leads elsewhere.
        if (chosen == records.end())
            chosen = std::find_if (records.begin(), records.end(), [] (const Record& r) { return ! r.hasPartner; });

        if (chosen == records.end())
            chosen = records.begin();

        // The pointer is copied out first, because erasing the record invalidates the iterator.
        auto* jack = chosen->jack;
        records.erase (chosen);
        jack->setBounds (x, y, jack->getWidth(), jack->getHeight());

        // The listener on this component reacts to its own bounds alone, so a cable on a sub-jack
        // that moved is refreshed here.
        if (host != nullptr && jack->cableId != 0)
            host->refreshCable (jack->cableId);
    }
}

// Arms the timer that opens the platter once the pointer has rested here. The hover flag keeps
// repeated calls from starting the delay again.
void ZephrinMultiJack::OnMouseOverMultiJack (bool)
{
    if (! isEnabled() || hover || animating)
        return;

    if (CountCabledJacks() > 0)
    {
        hover = true;
        repaint();
        startTimer (hoverOpenTimerId, hoverOpenMs);
    }
}

//==============================================================================
juce::Point<float> ZephrinMultiJack::toCableLayer (const juce::MouseEvent& e) const
{
    // The point is converted through the pressed sub-jack, so pressedJack must still be set when a
    // drag point is needed.
    auto* jack = pressedJack.get();
    return jack != nullptr ? jack->ConvertToCableMgr (e.getEventRelativeTo (jack).position) : e.position;
}

void ZephrinMultiJack::mouseMove (const juce::MouseEvent& e)
{
    CableHost::FollowMouse (zephrinObjects, e);
    auto* host = CableHost::of (zephrinObjects);

    if (auto* cabled = FirstCabledJack();
        host != nullptr && cabled != nullptr && ! e.mods.isAnyMouseButtonDown() && ! platterOpen && ! animating && ! IsDisabled())
        host->SetHoverJack (cabled->zephrinID);

    ProcessMouseMoveForNotifications (e);
}

void ZephrinMultiJack::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
    // Enlarges the markers of the other jacks on the same bus, so that the connection shows;
    // mouseExit() shrinks them again.
    AnimateAllBusJacks (true);

    if (dragging || platterOpen || animating || IsDisabled())
        return;

    if (auto* host = CableHost::of (zephrinObjects); host != nullptr && FirstCabledJack() != nullptr)
        host->SetHoverJack (FirstCabledJack()->zephrinID);
}

void ZephrinMultiJack::mouseExit (const juce::MouseEvent& e)
{
    AnimateAllBusJacks (false);

    if (! IsDisabled())
    {
        // With the platter open, an exit inside the bounds means the pointer went onto a sub-jack,
        // so the hover state and its timer are left alone.
        if (! (platterOpen && getLocalBounds().contains (e.getPosition())))
        {
            stopTimer (hoverOpenTimerId);

            if (! platterOpen)
            {
                stopTimer (leaveTimerId);
                hover = false;
                repaint();
            }
        }

        if (! platterOpen && ! dragging)
            if (auto* host = CableHost::of (zephrinObjects))
                host->SetHoverJack (0);

        dragging = false;
        pressedJack = nullptr;
    }

    ProcessMouseExitForNotifications (e);
}

// Command starts quick connect, a press on two or more cables opens the platter, and other presses
// choose the sub-jack that a drag would start from. Shift skips the platter, so a cable can be
// dragged even when there are several.
void ZephrinMultiJack::mouseDown (const juce::MouseEvent& e)
{
    // Tells mouseUp() whether this same press opened the platter; without it, the release would
    // count as a click and toggle it.
    openedOnPress = false;

    if (! IsDisabled() && ! KeyPredicates::isRightPress (e) && ! platterOpen && ! animating)
    {
        if (e.mods.isCommandDown())
        {
            if (auto* host = CableHost::of (zephrinObjects))
                host->SetQuickConnectMode (true);
        }
        else if (CountCabledJacks() >= 2 && ! e.mods.isShiftDown())
        {
            openedOnPress = true;
            AnimateToPlatter (e.source.isTouch());
        }
        else
        {
            dragging = false;
            // A sub-jack with a cable comes first; with none cabled, the first in the list is
            // used.
            pressedJack = FirstCabledJack() != nullptr ? FirstCabledJack() : GetJack (0);
        }
    }

    ProcessMouseDownForNotifications (e);
}

void ZephrinMultiJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* host = CableHost::of (zephrinObjects);
    // Once a drag has begun the distance no longer counts, so moving back near the starting point
    // does not interrupt it.
    const auto started = dragging
                         || juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) >= dragStartDistance;

    if (host != nullptr && ! IsDisabled() && ! KeyPredicates::isRightPress (e) && ! host->IsQuickConnectMode()
        && pressedJack != nullptr && started)
    {
        // Keeps the platter from opening under a cable that is being dragged.
        stopTimer (hoverOpenTimerId);
        const auto point = toCableLayer (e);

        if (dragging)
        {
            host->OnCableDrag_Continue (point, e);
        }
        else
        {
            host->OnCableDrag_Start (pressedJack.get(), point, e.mods.isShiftDown());
            dragging = true;
        }
    }

    ProcessMouseMoveForNotifications (e);
}

void ZephrinMultiJack::mouseUp (const juce::MouseEvent& e)
{
    // The context menu and the connection calls below can lead to this object being deleted, so
    // members are touched at the end only if it still exists.
    juce::WeakReference<ZephrinMultiJack> self (this);
    auto* host = CableHost::of (zephrinObjects);

    if (KeyPredicates::isRightPress (e))
    {
        DoContextMenu (e);
    }
    else if (IsDisabled())
    {
        ProcessMouseUpForNotifications (e);
        return;
    }
    else if (host != nullptr && host->IsQuickConnectMode())
    {
        host->OnQuickConnectJack (this);

        // The mode is asked for again because the call above may have ended it. Holding Command
        // keeps it on for further jacks.
        if (! e.mods.isCommandDown() && host->IsQuickConnectMode())
            host->SetQuickConnectMode (false);
    }
    else if (dragging)
    {
        // Worked out before pressedJack is cleared, as toCableLayer() depends on it. The drag
        // state is reset before the host is called, so the host finds this jack idle.
        const auto point = toCableLayer (e);
        const auto hadJack = pressedJack != nullptr;
        dragging = false;
        pressedJack = nullptr;

        if (hadJack && host != nullptr)
            host->OnCableDrag_End (point);
    }
    else
    {
        // A plain click toggles the platter, unless this press has just opened it or an animation
        // is running.
        if (! openedOnPress && ! animating)
        {
            if (platterOpen)
                ClosePlatter();
            else
                AnimateToPlatter (e.source.isTouch());
        }

        pressedJack = nullptr;
    }

    if (self != nullptr)
        ProcessMouseUpForNotifications (e);
}

void ZephrinMultiJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! IsDisabled() && ! animating)
    {
        if (platterOpen)
            ClosePlatter();
        else
            AnimateToPlatter (e.source.isTouch());
    }

    ProcessMouseDoubleClickForNotifications (e);
}

void ZephrinMultiJack::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    if (auto* host = CableHost::of (zephrinObjects))
        host->EndQuickConnectWithout (mods);
}

//==============================================================================
juce::PopupMenu ZephrinMultiJack::CreateContextMenu (JackMenu& cableItems)
{
    juce::PopupMenu menu;
    cableItems.addCableItems (menu, UNDO_DISCONNECT_CABLES);
    menu.addSeparator();
    AddBusMenuItems (menu);
    return menu;
}

void ZephrinMultiJack::OnContextMenuResult (int result, JackMenu& cableItems)
{
    // Bus entries get the first look at the result; whatever they do not claim goes to the cable
    // items.
    if (! HandleBusMenuResult (result))
        cableItems.apply (result, UNDO_DISCONNECT_CABLES);
}

// Collects the cables, shows the menu and applies the choice. Both the menu and the chosen action
// can outlast this object, so a weak reference is checked after each.
void ZephrinMultiJack::DoContextMenu (const juce::MouseEvent& e)
{
    juce::Array<unsigned int> cabled;

    // Collected first: each disconnection may remove sub-jacks.
    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->HasCable())
            cabled.add (jack->cableId);

    AnimateAllBusJacks (false);
    JackMenu cableItems (zephrinObjects, cabled);
    const auto menu = CreateContextMenu (cableItems);
    juce::WeakReference<ZephrinMultiJack> self (this);
    const auto result = cableItems.show (menu, *this, e.mouseDownPosition.toInt());

    if (self == nullptr)
        return;

    OnContextMenuResult (result, cableItems);

    if (self == nullptr)
        return;

    // The pointer may have moved while the menu was up, so the hover state is worked out from
    // where it is now.
    const auto pointer = getMouseXYRelative();
    hover = hitTest (pointer.x, pointer.y);
    repaint();
}

// Each setBounds() during the platter animation arrives here too, which keeps the cables attached
// while the jack moves.
void ZephrinMultiJack::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == this)
        UpdateAttachedCables();
}

// Runs from the delete timer and from the destructor. Deleting a null pointer does nothing, so an
// entry whose jack has gone needs no test.
void ZephrinMultiJack::deletePending()
{
    for (auto& ref : pendingDelete)
        delete ref.get();

    pendingDelete.clear();
}

jlong ZephrinMultiJack::CreateMultiJackGUIObject (JNIEnv* env, jobject object, jlong moduleID, jobject jackType)
{
    auto* objects = ZephrinJack::ObjectsOfTwin (env, object);
    const auto type = ZephrinJack::Ordinal (env, jackType);
    const auto ids = JavaCallIds::idsOfObject<JavaCalls::MultiJackMethods> (env, object);

    // The lambda captures by reference, so it must run before this call returns.
    return WidgetNativeFrame::create (env, object, objects, moduleID, [&]
    {
        auto multiJack = std::make_unique<ZephrinMultiJack> (objects, type);
        multiJack->assignBusMethod = ids.assignBus;
        multiJack->addJackMethod = ids.addJack;
        multiJack->removeJackMethod = ids.removeJack;
        return multiJack;
    });
}

//==============================================================================
void ZephrinMultiJack::SetBusAssignment (int channel, bool undoable)
{
    // Assigning the channel already held does nothing, so neither the twin nor the undo history
    // sees a change.
    if (channel == busChannel)
        return;

    auto* host = BusHost::of (zephrinObjects);

    // busChannel still holds the old channel in this block: the jack leaves that bus, joins the
    // new one, and the undo step records both. Setting the field any earlier would lose the old
    // value.
    if (host != nullptr)
    {
        if (busChannel > 0)
            host->removeJackFromBus (this, busChannel);

        if (channel > 0)
            host->addJackToBus (this, channel);

        if (undoable)
            host->recordBusChange (*this, busChannel, channel);
    }

    busChannel = channel;

    // The twin counts channels from 0; -1 is no bus.
    if (auto* engine = JavaEngine::mEngine; engine != nullptr && assignBusMethod != nullptr && javaTwin != nullptr)
        engine->Call (javaTwin, assignBusMethod, (jint) (channel - 1));

    repaint();

    // Comes last, so the bus layer is redrawn with the new channel in place.
    if (host != nullptr)
        host->refreshBusLayer();
}

// Grows or shrinks the markers of the other jacks that share this bus and kind. This jack leaves
// itself out, and without a bus nothing happens.
void ZephrinMultiJack::AnimateAllBusJacks (bool grow)
{
    auto* host = BusHost::of (zephrinObjects);

    if (busChannel <= 0 || host == nullptr)
        return;

    for (auto& ref : host->jacksOnBus (GetBusKind(), busChannel))
    {
        auto* other = ref.get();

        if (other == nullptr || other == this)
            continue;

        other->highlightRising = grow;

        // A marker already in motion keeps its size and just changes direction; one at rest starts
        // from the opposite end.
        if (! other->isTimerRunning (busMarkerTimerId))
            other->busHighlight = grow ? 0.0f : 1.0f;

        other->startTimer (busMarkerTimerId, busMarkerStepMs);
    }
}

// Runs one full pulse: highlightRepeat makes stepBusMarker() turn round at full size and shrink
// back to nothing.
void ZephrinMultiJack::BlinkBusMarker()
{
    highlightRepeat = true;
    highlightRising = true;

    if (! isTimerRunning (busMarkerTimerId))
        busHighlight = 0.0f;

    startTimer (busMarkerTimerId, busMarkerStepMs);
}

void ZephrinMultiJack::stepBusMarker()
{
    if (highlightRising)
    {
        busHighlight += busMarkerStep;

        if (busHighlight >= 1.0f)
        {
            busHighlight = 1.0f;
            stopTimer (busMarkerTimerId);

            // Without the repeat flag, the marker stays at full size until AnimateAllBusJacks
            // (false) shrinks it.
            if (highlightRepeat)
            {
                highlightRising = false;
                startTimer (busMarkerTimerId, busMarkerStepMs);
            }
        }
    }
    else
    {
        busHighlight -= busMarkerStep;

        if (busHighlight <= 0.0f)
        {
            busHighlight = 0.0f;
            stopTimer (busMarkerTimerId);
        }

        highlightRepeat = false;
    }

    auto* cables = CableHost::of (zephrinObjects);
    auto* host = BusHost::of (zephrinObjects);

    // The marker is painted on the bus layer in the coordinates of the cable layer, so that area
    // is invalidated, with 10 pixels to spare around it.
    if (cables != nullptr && host != nullptr)
        if (auto* layer = cables->cableLayer())
            host->invalidateBusLayer (layer->getLocalArea (this, getLocalBounds()).expanded (10));

    repaint();
}

void ZephrinMultiJack::PaintBusAssignment (juce::Graphics& g)
{
    auto* cables = CableHost::of (zephrinObjects);
    auto* host = BusHost::of (zephrinObjects);

    if (busChannel <= 0 || cables == nullptr || host == nullptr || cables->cableLayer() == nullptr)
        return;

    juce::String busName;
    juce::Colour colour (0x00000000);
    host->findBus (GetBusKind(), busChannel, busName, colour);

    const auto r = cables->cableLayer()->getLocalArea (this, getLocalBounds()).toFloat();
    const auto* first = GetJack (0);
    const auto s = (float) (first != nullptr ? first->plugOffset : ZephrinJack::defaultPlugOffset);
    // The diameter runs from s at rest to the full width at highlight 1. With width 30 and s = 14,
    // a highlight of 0.5 gives 16 * 0.5 + 14 = 22, and the disc is inset by 4.
    const auto d = (r.getWidth() - s) * busHighlight + s;
    const auto x = (r.getWidth() - d) * 0.5f + r.getX();
    const auto y = (r.getHeight() - d) * 0.5f + r.getY();

    g.setColour (colour);
    g.fillEllipse (x, y, d, d);

    const auto red = colour.getFloatRed();
    const auto green = colour.getFloatGreen();
    const auto blue = colour.getFloatBlue();
    // Weighs the colours by how bright they look, to pick readable digits: pure green gives about
    // 0.83 and gets black, pure red about 0.49 and gets white.
    const auto brightness = std::sqrt (0.241f * red * red + 0.691f * green * green + 0.068f * blue * blue);
    g.setColour (brightness >= 0.5f ? juce::Colours::black : juce::Colours::white);

    // The number's box depends on s, not on d, so the digits keep their size while the disc
    // pulses.
    const auto t = s - 2.0f;
    const juce::Rectangle<int> box (juce::roundToInt (x + (d - t) / 2.0f), juce::roundToInt (y + (d - t) / 2.0f),
                                    juce::roundToInt (t), juce::roundToInt (t));
    g.drawFittedText (juce::String (busChannel), box, juce::Justification::centred, 1, 0.1f);

    g.setColour (juce::Colours::darkgrey);
    g.drawEllipse (x, y, d, d, 1.0f);
}

juce::String ZephrinMultiJack::GetTooltipText()
{
    auto* host = BusHost::of (zephrinObjects);
    juce::String busName;
    juce::Colour colour;

    if (host == nullptr || busChannel <= 0 || ! host->findBus (GetBusKind(), busChannel, busName, colour))
        return {};

    // Channel 3 on a bus named Drums gives the prefix followed by "3) Drums".
    return BUS_TOOLTIP_PREFIX + juce::String (busChannel) + ") " + busName;
}

juce::String ZephrinMultiJack::BusAssignmentKey() const
{
    // Built from the jack's name, so an assignment saved under a different name is not found on
    // loading.
    return name + BUS_ASSIGNMENT_KEY_SUFFIX;
}

// Writes the channel only when there is a bus. A jack without one leaves no property behind, and
// LoadFromPresetTree() then keeps the current assignment.
void ZephrinMultiJack::SaveToPresetTree (juce::ValueTree& tree)
{
    auto* panel = module.get();
    auto* host = BusHost::of (zephrinObjects);

    if (panel == nullptr || panel->IsLoadingModulePreset() || (host != nullptr && ! host->saveBusAssignments())
        || busChannel <= 0)
        return;

    tree.setProperty (BusAssignmentKey(), busChannel, nullptr);
}

void ZephrinMultiJack::LoadFromPresetTree (const juce::ValueTree& tree)
{
    auto* panel = module.get();

    if (panel == nullptr || panel->IsLoadingModulePreset() || ! tree.hasProperty (BusAssignmentKey()))
        return;

    // Text that is not a number converts to 0 and is dropped by the test below.
    const auto channel = (int) tree[BusAssignmentKey()];

    if (channel <= 0)
        return;

    // A preset is outside input: a channel the chooser never offers would reach Java as a bus.
    if (channel > BusHost::numChannels)
    {
        juce::Logger::writeToLog ("Ignoring bus channel " + juce::String (channel) + " of " + name + ".");
        return;
    }

    if (auto* host = BusHost::of (zephrinObjects))
    {
        juce::String busName;
        juce::Colour colour;

        // A bus the preset refers to but the host does not know is created first, named after this
        // jack and coloured green, so that the assignment has something to join.
        if (! host->findBus (GetBusKind(), channel, busName, colour))
            host->createBus (GetBusKind(), channel, name, juce::Colour (0xff008000));
    }

    SetBusAssignment (channel, false);
}

void ZephrinMultiJack::AddBusMenuItems (juce::PopupMenu& menu)
{
    auto* host = BusHost::of (zephrinObjects);

    if (host == nullptr)
        return;

    const auto kind = GetBusKind();

    // Type 6 gets no submenu for choosing a bus; the convert item below is added for it all the
    // same.
    if (jackType != 6)
    {
        juce::PopupMenu buses;
        // Item ids are busMenuBase plus the channel, with 0 for no bus, and HandleBusMenuResult()
        // subtracts the base again. busMenuAddNew must therefore lie above busMenuBase +
        // BusHost::numChannels.
        buses.addItem (busMenuBase, juce::translate (BUS_MENU_OFF), true, busChannel == 0);
        buses.addSeparator();
        bool anyBus = false;

        for (int channel = 1; channel <= BusHost::numChannels; ++channel)
        {
            juce::String busName;
            juce::Colour colour;

            if (host->findBus (kind, channel, busName, colour))
            {
                buses.addItem (busMenuBase + channel, juce::translate (juce::String (channel) + " (" + busName + ")"),
                               true, busChannel == channel);
                anyBus = true;
            }
        }

        if (anyBus)
            buses.addSeparator();

        // Greyed out once the number of buses of this kind reaches the number of channels.
        buses.addItem (busMenuAddNew, juce::translate (BUS_MENU_ADD_NEW), host->numBuses (kind) < BusHost::numChannels, false);
        menu.addSubMenu (juce::translate (BUS_MENU_ASSIGN_PREFIX + host->busTypeName (kind) + BUS_MENU_ASSIGN_SUFFIX), buses);
    }

    // Enabled only if the bus has both inputs and outputs, since a cable needs one of each.
    menu.addItem (busMenuConvert, juce::translate (BUS_MENU_CONVERT),
                  busChannel > 0 && host->busHasInputAndOutputJacks (kind, busChannel), false);
}

// Returns true if the result was one of the bus items, which stops OnContextMenuResult() from
// passing it on to the cable items.
bool ZephrinMultiJack::HandleBusMenuResult (int result)
{
    auto* host = BusHost::of (zephrinObjects);

    if (host == nullptr)
        return false;

    if (result >= busMenuBase && result < busMenuAddNew)
    {
        // The transaction is opened ahead of the undoable change that it names.
        host->beginBusTransaction (juce::translate (UNDO_SET_BUS));
        host->setBus (this, result - busMenuBase, true);
        return true;
    }

    if (result == busMenuAddNew)
    {
        host->beginBusTransaction (juce::translate (UNDO_SET_BUS));
        host->showNewBusChooser (this);
        return true;
    }

    if (result == busMenuConvert)
    {
        host->convertBusToCables (GetBusKind(), busChannel);
        return true;
    }

    return false;
}
