#pragma once

// The update queue and its actions, for the producers that queue them.
#include "widgets/TSRepainter.h"
#include "widgets/TSSetDoublePropertyValue.h"
#include "widgets/TSSetLabelText.h"
#include "widgets/TSSetNormalizedValue.h"
#include "widgets/TSSetValue.h"
#include "widgets/TSUpdateSkin.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
