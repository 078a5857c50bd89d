#include "html/RegionalSettings.h"

#include <utility>

#include "html/LocaleReader.h"

namespace {

TRegionalSettingsSource& ProgramSource() {
  static TRegionalSettingsSource source;
  return source;
}

}  // namespace

const TRegionalSettingsSource& ProgramRegionalSettingsSource() { return ProgramSource(); }

const RegionalSettings& ProgramRegionalSettings() { return ProgramSource().Settings(); }

void StoreProgramRegionalSettings(RegionalSettings settings) { ProgramSource().Store(std::move(settings)); }

void LoadRegionalSettings() { StoreProgramRegionalSettings(ReadRegionalSettings(LocaleNamesFromEnvironment())); }
