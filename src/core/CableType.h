#pragma once

/** The kind of signal a patch cable carries. Java is given these numbers. */
enum class CableType
{
    audio = 0,
    midi = 1,
    poly = 2
};
