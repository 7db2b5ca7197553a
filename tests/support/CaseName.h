#pragma once

#include <gtest/gtest.h>

#include <string>

/** Names the cases of a parameterised test after the way gtest prints them, so that ctest and
    --gtest_filter list each case by what it is rather than by its index. */
struct CaseName
{
    /** "negative x slides to 0" gives "NegativeXSlidesTo0": words capitalised and joined, a minus
        sign before a number spelled "Minus", a decimal point "_", apostrophes dropped; anything else that is neither
        letter nor digit is dropped, with "_" between two numbers that it alone kept apart. */
    static std::string from (const std::string& description);

    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& info) const
    {
        return from (::testing::PrintToString (info.param));
    }
};
