#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

using GuiStateUpdateFunctions = std::map<juce::Identifier, std::function<void (const juce::var&)>>;

/*  Watches a tree (through a copy that shares its data) and calls, for each
    changed property, the function its owner's map holds for that property,
    synchronously on the thread that changed it. The owner fills the map
    before building the listener and keeps it alive longer than the listener. */
class GuiStateListener : public juce::ValueTree::Listener
{
public:
    GuiStateListener (const juce::ValueTree& treeToWatch, const GuiStateUpdateFunctions* updateFunctions)
        : tree (treeToWatch), functions (updateFunctions)
    {
        tree.addListener (this);
    }

    ~GuiStateListener() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (functions == nullptr)
            return;

        const auto it = functions->find (property);

        if (it == functions->end() || ! it->second)
            return;

        it->second (tree.getProperty (property));
    }

private:
    juce::ValueTree tree;
    const GuiStateUpdateFunctions* functions;

    JUCE_DECLARE_NON_COPYABLE (GuiStateListener)
};
