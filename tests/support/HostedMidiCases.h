#pragma once

#include <vector>

/** MIDI as a module hands it to a hosted plug-in (groups of three bytes and a position) and as it
    comes back from a plug-in that echoes its input, in a block of blockSize samples. */
struct HostedMidiCase
{
    const char* name;
    std::vector<int> in;
    std::vector<int> out;
};

inline std::vector<HostedMidiCase> hostedMidiCases (int blockSize)
{
    const int last = blockSize - 1;

    return {
        { "note on",                  { 0x90, 60, 100, 5 },              { 0x90, 60, 100, 5 } },
        { "position -1",              { 0x90, 61, 100, -1 },             { 0x90, 61, 100, 0 } },
        { "position 10^9",            { 0x80, 62, 0, 1000000000 },       { 0x80, 62, 0, last } },
        { "program change, 2 bytes",  { 0xc0, 5, 77, 9 },                { 0xc0, 5, 0, 9 } },
        { "five ints",                { 0x90, 63, 90, 7, 0x90 },         { 0x90, 63, 90, 7 } },
        { "bytes above 255",          { 0x190, 0x140, 0x164, 3 },        { 0x90, 0x40, 0x64, 3 } },
        { "no status byte",           { 0x10, 1, 2, 3 },                 {} },
    };
}
