// Start-up of the shared coordination area (its layout is in base/shared_area.h).
#pragma once

#include "base/shared_area.h"

// Main process: creates the zero-filled area and writes the header from
// search_options.hash_entries and thread_count. Child: opens it. Exits with a message when
// the region cannot be had.
void attach_shared_area();
