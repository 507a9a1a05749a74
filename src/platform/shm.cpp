#include "platform/shm.h"

#include <cstdio>

void shm_name(char* buf, size_t size, const char* kind, int owner) { snprintf(buf, size, "VORN_%s_%d", kind, owner); }
