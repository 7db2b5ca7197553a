/*
 * Checks the helper that turns a case's prose into a test name gtest accepts, made of letters,
 * digits and underscores.
 */
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace
{
struct NameCase
{
    const char* description;
    const char* expected;
};

TEST (CaseName, DescriptionsBecomeValidTestNames)
{
    // A minus before a number is spelled out, a hyphen inside a word only starts a new capital,
    // and a dot between digits becomes an underscore: "-0.7" gives "Minus0_7".
    const NameCase table[] = {
        { "negative x slides to 0", "NegativeXSlidesTo0" },
        { "exclusive select takes the module's cabinet along", "ExclusiveSelectTakesTheModulesCabinetAlong" },
        { "unselecting an unlisted, unselected module", "UnselectingAnUnlistedUnselectedModule" },
        { "a built-in panel", "ABuiltInPanel" },
        { "ratio 0.91875, level -0.7", "Ratio0_91875LevelMinus0_7" },
        { "-4096", "Minus4096" },
        { "10 held, 3 discarded", "10Held3Discarded" },
        { "512->512 then 513", "512_512Then513" },
        { "AlreadyNamed", "AlreadyNamed" },
    };

    for (const auto& c : table)
        EXPECT_EQ (CaseName::from (c.description), c.expected) << c.description;
}

struct Printed
{
    int value;
    friend std::ostream& operator<< (std::ostream& s, const Printed& p)  { return s << "value " << p.value; }
};

TEST (CaseName, NamesACaseAsGtestPrintsIt)
{
    // The name comes from the streamed text "value -3"; the index 0 plays no part.
    EXPECT_EQ (CaseName() (::testing::TestParamInfo<Printed> (Printed { -3 }, 0)), "ValueMinus3");
}
}
