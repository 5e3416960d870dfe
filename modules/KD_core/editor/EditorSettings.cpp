/*
 * Resolves the editor's settings store afresh at each call: the application's singleton, or the
 * store of the innermost live override, which hands back the previous state when it ends.
 */
#include "modules/KD_core/editor/EditorSettings.h"

namespace kd
{
namespace
{
// Kept apart from the pointer because a null overrideStore is a valid override, not the absence of
// one.
bool overrideActive = false;
SettingsManager* overrideStore = nullptr;
} // namespace

SettingsManager* getEditorSettings()
{
    return overrideActive ? overrideStore : SettingsManager::getInstance();
}

bool isReadable (const SettingsManager* store) noexcept
{
    return store != nullptr && store->isAvailable();
}

ScopedEditorSettingsOverride::ScopedEditorSettingsOverride (SettingsManager* store)
    : previousActive (overrideActive), previousStore (overrideStore)
{
    overrideActive = true;
    overrideStore = store;
}

ScopedEditorSettingsOverride::~ScopedEditorSettingsOverride()
{
    overrideActive = previousActive;
    overrideStore = previousStore;
}
} // namespace kd
