/*
 * Defines the shared rack look-up, empty until set, so `of` returns null.
 */
#include "widgets/ControlRack.h"

std::function<ControlRack* (const ZephrinObjects&)> ControlRack::rackOf;
