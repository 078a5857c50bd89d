// Placeholder until the locale reader lands: every setting takes its fallback.
#include "html/RegionalSettings.h"

RegionalSettings& ProgramRegionalSettings() {
  static RegionalSettings settings;
  return settings;
}

void LoadRegionalSettings() { ProgramRegionalSettings() = RegionalSettings{}; }
