/*
 * Checks the translation of JUCE modifier flags into the flag word that modules on the Java side
 * receive, one table row for each combination of held keys.
 */
#include "support/CaseName.h"
#include "ui/foundation/KeyPredicates.h"

#include <gtest/gtest.h>

namespace
{
struct HeldKeys
{
    const char* name;
    int juceFlags;
    int moduleFlags;
};

void PrintTo (const HeldKeys& c, std::ostream* os)  { *os << c.name; }

class KeyPredicatesModuleKeyStates : public ::testing::TestWithParam<HeldKeys>
{
};
}

TEST_P (KeyPredicatesModuleKeyStates, GiveJavaItsFlagsWithCtrlAsTheCommandKey)
{
    const auto& c = GetParam();
    EXPECT_EQ (KeyPredicates::moduleKeyStates (juce::ModifierKeys (c.juceFlags)), c.moduleFlags);
}

using M = juce::ModifierKeys;

// Only ctrl changes its value, from 2 in JUCE to 8; shift, alt and the mouse buttons keep 1, 4,
// 16, 32 and 64. Flags add up independently, so shift with ctrl gives 1 + 8 = 9, and everything
// held gives 125.
INSTANTIATE_TEST_SUITE_P (Held, KeyPredicatesModuleKeyStates, ::testing::Values (
    HeldKeys { "nothing", 0, 0 },
    HeldKeys { "shift", M::shiftModifier, 1 },
    HeldKeys { "ctrl", M::ctrlModifier, 8 },
    HeldKeys { "shift and ctrl", M::shiftModifier | M::ctrlModifier, 9 },
    HeldKeys { "alt", M::altModifier, 4 },
    HeldKeys { "left button", M::leftButtonModifier, 16 },
    HeldKeys { "right button", M::rightButtonModifier, 32 },
    HeldKeys { "middle button", M::middleButtonModifier, 64 },
    HeldKeys { "everything", M::shiftModifier | M::ctrlModifier | M::altModifier | M::leftButtonModifier
                                 | M::rightButtonModifier | M::middleButtonModifier, 1 + 4 + 8 + 16 + 32 + 64 }), CaseName());
