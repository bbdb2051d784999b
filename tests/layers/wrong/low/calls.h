// The bottom layer reaching up, by a path relative to this file.
#pragma once

#include "../high/user.h"
#include "types.h"

int Sum(Pair pair);
