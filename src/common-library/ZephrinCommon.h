#pragma once

/** The interface through which the entry library calls into the instance that owns the
    calling Java object. It has no data; its methods are the native side of the Java natives. */
class ZephrinCommon
{
public:
    virtual ~ZephrinCommon() = default;
};
