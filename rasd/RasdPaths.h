#pragma once

// Where the dial-up service of this user lives: its socket and lock under the runtime
// directory, its phone book under the configuration directory. Both follow the standard
// XDG variables, so pointing them at temporary folders gives a test a service of its own.

#include <string>

namespace tollgate::rasd {

// $XDG_RUNTIME_DIR/rasd, or, when that variable is unset or not absolute, /tmp/rasd-<uid>.
// Not created here.
std::string RuntimeDirectory();
// $XDG_CONFIG_HOME/rasd, with ~/.config when the variable is unset or not absolute.
std::string ConfigDirectory();

std::string SocketPath(); // RuntimeDirectory() + "/socket"
std::string LockPath();   // RuntimeDirectory() + "/lock"
std::string LogPath();    // RuntimeDirectory() + "/rasd.log" (stderr of a started service)

// Creates the runtime directory (mode 0700) when it is missing and checks that it is a real
// directory owned by this user and closed to others; otherwise false with `why` set.
bool PrepareRuntimeDirectory(std::string& why);

} // namespace tollgate::rasd
