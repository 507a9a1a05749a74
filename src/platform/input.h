// Line input from standard input through our own buffer, so that a poll can
// tell whether a whole line is waiting without blocking.
#pragma once

// 1 when standard input is a terminal (set at start-up).
extern int stdin_is_console;

// Longest line handed out; longer ones are cut.
constexpr int MAX_LINE = 65535;

// Reads the next line into buf (at most size - 1 characters, NUL-terminated,
// without the line feed; a carriage return before it is dropped). A longer
// line is cut and the rest of it is skipped. Blocks until a line or the end
// of input. Returns the line length, or -1 at the end of input.
int read_line(char* buf, int size);

// 1 when the line read_line handed out last was longer than it could take.
int last_line_was_cut();

// 1 when read_line would not block: a whole line is buffered or arrived, the
// input is over, or it failed (so the next read meets the end of input).
int input_available();

// Reads from another descriptor from now on and forgets buffered input.
void input_use_fd(int fd);

// Prepares standard input for reading and polling (on a Windows console:
// no window or mouse events, nothing left from before). 1 when it is a
// console or terminal.
int setup_standard_input();
