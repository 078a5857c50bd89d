// No core dump of this process from here on, with a window or without, as
// password managers do: a dump would hold the table passwords that the engine
// remembers for the run.
#pragma once

// Makes the process not dumpable (which also keeps other processes of the
// user from reading its memory through ptrace or /proc) and sets both
// core-file limits to 0. False when the system refused one of the two.
bool ForbidCoreDumps() noexcept;
