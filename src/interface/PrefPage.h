#pragma once

/** A page of the settings dialog: it refreshes its controls from the settings on request and
    hears when the dialog closes. */
class PrefPage
{
public:
    virtual ~PrefPage() = default;

    /** Sets every control from the current settings. */
    virtual void UpdatePrefPage() = 0;

    /** The settings dialog is closing. */
    virtual void OnClose() {}
};
