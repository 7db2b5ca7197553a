#include "ui/foundation/ZephResource.h"

namespace
{
const juce::Identifier idKey ("id");
const juce::Identifier typeKey ("type");
const juce::Identifier dataKey ("data");
}

ZephResource::ZephResource (const juce::ValueTree& record)
{
    // Uuid's text parse skips punctuation, so dashed and plain ids name the same resource.
    id = juce::Uuid (record.getProperty (idKey).toString());

    if (id.isNull())
        return;

    type = (int) record.getProperty (typeKey);

    // Copying an empty block passes a null pointer to memcpy, so only non-empty ones are copied.
    if (auto* block = record.getProperty (dataKey).getBinaryData(); block != nullptr && ! block->isEmpty())
        data = *block;
}

void ZephResource::Save (juce::ValueTree& record) const
{
    record.setProperty (idKey, id.toString(), nullptr);
    record.setProperty (typeKey, type, nullptr);
    record.setProperty (dataKey, juce::var (data), nullptr);
}
