#pragma once

struct ZephrinObjects;

/** Something that belongs to one plug-in instance and can name it. Foundation code that is handed
    a component finds the instance through this, without knowing the widget classes above it. */
class InstancePart
{
public:
    virtual ~InstancePart() = default;

    /** The instance's context, or null when the part has none. */
    virtual ZephrinObjects* getInstanceObjects() const = 0;
};
