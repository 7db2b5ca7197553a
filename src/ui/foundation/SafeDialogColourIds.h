#pragma once

/** The colour ids of the in-window dialog frame, which the look and feel sets and document-window
    title bars read as well. SafeDialog takes them as its own (SafeDialog::titleBarColourId). */
struct SafeDialogColourIds
{
    enum ColourIds
    {
        backgroundColourId = 0x5000000,
        titleBarColourId   = 0x5000001,
        titleTextColourId  = 0x5000002
    };
};
