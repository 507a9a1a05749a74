// Clock and line input together, for the front end.
#pragma once

#include "platform/clock.h"
#include "platform/input.h"
