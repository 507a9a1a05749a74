// The "epd N" test run over the file op.epd in the working directory.
#pragma once

void run_epd_test(int depth);
