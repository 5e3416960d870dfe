#pragma once

#include "app/SettingsManager.h"

namespace kd
{
// The settings store the editor framework reads and writes: the application's
// single SettingsManager, or the one a test put in its place. Null, or a store
// whose isAvailable is false, counts as unreadable: reads give the defaults and
// writes are dropped. Message thread.
SettingsManager* getEditorSettings();

bool isReadable (const SettingsManager* store) noexcept;

// Puts store (which may be null) in place of the application's store while it
// lives.
class ScopedEditorSettingsOverride
{
public:
    explicit ScopedEditorSettingsOverride (SettingsManager* store);
    ~ScopedEditorSettingsOverride();

private:
    bool previousActive;
    SettingsManager* previousStore;
};
} // namespace kd
