// The bottom layer reaching up, by a path relative to this file.
#pragma once

#include "types.h"
#include "../high/user.h"

int Sum(Pair pair);
