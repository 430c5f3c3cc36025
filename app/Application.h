#pragma once

namespace tollgate {

// The whole program: the single-instance check, the main window and the event loop.
// Returns the exit status: 1 when another instance is already running, else 0.
int RunTollgate(int argc, char** argv);

} // namespace tollgate
