// Instantiates the toolkit's product templates once, so that they are compiled
// (and warned about) with the library, not only where the editors use them.
#include "modules/KD_core/ui/LevelMeter.h"
#include "modules/KD_core/ui/LookAndFeels.h"
#include "modules/KD_core/ui/PictureButtons.h"

template class UnidialToggleButton<OrvixColors>;
template class BypassButton<OrvixColors>;
template class FadeableBypassButton<OrvixColors>;
template class MenuButton<OrvixColors>;
template class UnidialImageToggleButton<OrvixColors>;
template class SilverSwitchButton<OrvixColors>;
template class BaseLookAndFeel<OrvixColors>;
template class MicSelectorLookAndFeel<OrvixColors>;
template class LevelMeter<OrvixColors>;
