#include "routing/CableMgr.h"

CableMgr::CableMgr (ZephrinObjects* context, CabinetMgr* rack)
    : objects (context), cabinetMgr (rack)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
}

CableMgr::~CableMgr()
{
    DeleteAll();
}

void CableMgr::RegisterJack (ZephrinJack* jack)
{
    jacks.addIfNotAlreadyThere (jack);
}

void CableMgr::UnregisterJack (ZephrinJack* jack)
{
    jacks.removeFirstMatchingValue (jack);
}

// The cable list joins with the cables themselves; until then no id names a cable.
bool CableMgr::DeleteCable (unsigned int, bool)
{
    return false;
}

void CableMgr::DeleteAll()
{
}

void CableMgr::UpdateOtherCablesIfNecessary (bool, bool)
{
}
