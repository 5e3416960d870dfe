// The vocabulary is header-only (inline variables); this unit makes sure the
// headers stand on their own.
#include "identifiers/Identifiers.h"
#include "identifiers/ParameterIds.h"
#include "identifiers/SettingsKeys.h"
