// Instantiates the cabinet menu's templates for the product once, so that they
// are compiled (and warned about) with the library.
#include "editor/OrvixComponentNames.h"
#include "editor/TamberWidgets.h"

template class CabIrMenuTextButton<OrvixColors>;
template class CabIRDropDownMenu<OrvixComponentNames, OrvixColors>;
template class TamberTextButton<OrvixColors>;
template class TamberPrevNextButton<OrvixColors>;
template class TamberToggleButton<OrvixColors>;
template class TamberCustomIRToggleButton<OrvixColors>;
template class CustomIrDropdownItem<OrvixColors>;
template class PresetButtonComponentWrapper<OrvixColors>;
template class TamberComboBox<OrvixColors>;
template class TamberMicSelectorCombobox<OrvixColors>;
