/*
 * Holds the program's one set of regional settings and the count by which users of the set notice
 * a new store.
 */
#include "html/RegionalSettings.h"

#include <utility>

#include "html/LocaleReader.h"

namespace {

std::uint64_t generation = 0;

}  // namespace

RegionalSettings& ProgramRegionalSettings() {
  static RegionalSettings settings;
  return settings;
}

const std::uint64_t& ProgramRegionalSettingsGeneration() { return generation; }

void StoreProgramRegionalSettings(RegionalSettings settings) {
  ProgramRegionalSettings() = std::move(settings);
  // Raised after the set is replaced, never before.
  ++generation;
}

void LoadRegionalSettings() { StoreProgramRegionalSettings(ReadRegionalSettings(LocaleNamesFromEnvironment())); }
