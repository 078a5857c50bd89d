/*
 * Stops core dumps through two system calls, the second made even when the first fails.
 */
#include "app/export/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool ForbidCoreDumps() noexcept {
  const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  const rlimit none{0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0 && notDumpable;
}
