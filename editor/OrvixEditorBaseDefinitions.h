#pragma once

// Shared by the files that define the editor's members: the template's
// spelling and the one face the program builds. Each of those files
// instantiates the members it defines for that face; OrvixEditorBase.cpp
// instantiates the class itself (its constructor, destructor and tables).

#include "editor/OrvixEditorBase.h"
#include "editor/FaceLayout.h"

#define KD_EDITOR_TEMPLATE template <typename Names, typename Colors>
#define KD_EDITOR OrvixEditorBase<Names, Colors>

using OrvixEditorFace = OrvixEditorBase<OrvixComponentNames, OrvixColors>;
