// The system side of line input, below the line buffer of input.cpp: one
// read and a readiness test on the current input, in each platform's files.
#pragma once

enum SourceState { SOURCE_EMPTY, SOURCE_DATA, SOURCE_CLOSED };

// Reads up to room bytes, blocking until some arrive; 0 at the end of input
// or on an error.
int source_read(char* dst, int room);

// Without blocking: SOURCE_DATA when a read would return bytes at once,
// SOURCE_CLOSED when the input is over or failed (the next read meets the
// end), SOURCE_EMPTY when nothing is there yet.
SourceState source_state();

// Reads from descriptor fd from now on.
void source_use_fd(int fd);
