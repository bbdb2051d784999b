// The host's free functions that the module calls. The host executable defines every one of
// them; the module resolves them from it when it is loaded. Their list, with each call's contract
// (thread, whether it calls back into the module, ownership, null), is OAPI_FUNCTIONS in
// simulator_api/host_functions.h: the declarations here follow from it.
#pragma once

#include "simulator_api/host_functions.h"
#include "simulator_api/types.h"

#define OAPI_DECLARE_FREE(result, name, parameters, arguments, availability) OAPIFUNC result name parameters;
#define OAPI_NOT_FREE(result, name, parameters, arguments, availability)
#undef OAPI_DEFAULT
#define OAPI_DEFAULT(value) = value
OAPI_FUNCTIONS(OAPI_DECLARE_FREE, OAPI_NOT_FREE)
#undef OAPI_DEFAULT
#define OAPI_DEFAULT(value)
#undef OAPI_NOT_FREE
#undef OAPI_DECLARE_FREE
