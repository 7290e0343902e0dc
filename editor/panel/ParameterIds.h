#pragma once

#include "engine/ParameterTable.h"

// The id of a literal parameter id, checked at compile time like TVG_PARAMETER_INDEX: for the
// editor's lookups by name, so a misspelt id does not compile.
#define TVG_PARAMETER_ID(literal) (TVG_PARAMETER_SPEC(literal).id)
