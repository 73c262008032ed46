// The tracker's serial port on a pseudo-terminal, for the benchmarks: the
// tracker's end is the slave, opened through the serial module as on the
// board; the benchmark holds the master as the peer's end.
#pragma once

namespace bench
{

// Opens a pseudo-terminal, opens its slave with sd_setup (which prints
// "set") and returns the master, non-blocking. Throws std::runtime_error
// when no pseudo-terminal can be had.
int open_pty_port();

// Reads and drops everything waiting on fd (non-blocking).
void drain(int fd);

} // namespace bench
