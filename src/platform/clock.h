// Monotonic time in milliseconds.
#pragma once

#include <cstdint>

int64_t now_ms();
void sleep_ms(int ms);
