// Start-up of the subsystems, in the order their tables depend on each other.
#pragma once

// Shared regions are created (main process) or opened (child) in a fixed
// order: material, magic. Then the board's tables, the evaluation's. Runs
// once per process; later calls do nothing. Exits with a message when a
// shared region cannot be had.
void init_subsystems();
