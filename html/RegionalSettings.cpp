#include "html/RegionalSettings.h"

#include "html/LocaleReader.h"

RegionalSettings& ProgramRegionalSettings() {
  static RegionalSettings settings;
  return settings;
}

void LoadRegionalSettings() { ProgramRegionalSettings() = ReadRegionalSettings(LocaleNamesFromEnvironment()); }
