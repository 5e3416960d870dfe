#pragma once

// Names of the product's components, the first template argument of the
// product's widgets. Nothing in this program reads them.
struct OrvixComponentNames
{
};
