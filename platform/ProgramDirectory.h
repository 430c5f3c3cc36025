#pragma once

#include <string>
#include <string_view>

namespace tollgate {

// The directory part of a path without its trailing separator: everything up to the last
// "\", "/" or ":", then one trailing "\" or "/" dropped. "C:\Tools\Dial\app.exe" gives
// "C:\Tools\Dial", "C:\app.exe" gives "C:", "/opt/tollgate/tollgate" gives "/opt/tollgate"
// and a bare file name gives "". The path is UTF-8, in which no byte of a multi-byte
// character can be taken for a separator.
std::string DirectoryOfPath(std::string_view path);

// The full path of the running executable (empty if the system does not tell).
std::string ExecutablePath();

// Where the program keeps its files: the executable's directory, or $XDG_CONFIG_HOME/tollgate
// (created if need be) when that directory is not writable.
std::string ProgramDirectory();

// A per-user directory for the instance lock and socket: $XDG_RUNTIME_DIR, or a private
// folder under /tmp when that is not set.
std::string RuntimeDirectory();

} // namespace tollgate
