// The vocabulary is header-only (inline variables); this unit makes sure the
// headers stand on their own.
#include "processor/Identifiers.h"
#include "processor/ParameterIds.h"
#include "processor/SettingsKeys.h"
