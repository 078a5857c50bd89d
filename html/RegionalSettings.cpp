/*
 * Keeps one settings source per charset for the whole program; loading reads a set for each and
 * stores it, which raises that source's generation for its readers.
 */
#include "html/RegionalSettings.h"

#include <ostream>
#include <utility>

#include "html/LocaleReader.h"

namespace {

TRegionalSettingsSource& ProgramSource(Charset charset) {
  static TRegionalSettingsSource windows1252;
  // Tagged as UTF-8 from the start, so the set names its own charset even before the first store.
  static TRegionalSettingsSource utf8{[] {
    RegionalSettings fallbacks;
    fallbacks.charset = Charset::kUtf8;
    return fallbacks;
  }()};
  return charset == Charset::kUtf8 ? utf8 : windows1252;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const TMark& mark) { return out << mark.View(); }

const TRegionalSettingsSource& ProgramRegionalSettingsSource(Charset charset) { return ProgramSource(charset); }

const RegionalSettings& ProgramRegionalSettings(Charset charset) { return ProgramSource(charset).Settings(); }

void StoreProgramRegionalSettings(RegionalSettings settings) {
  const Charset charset = settings.charset;
  ProgramSource(charset).Store(std::move(settings));
}

void LoadRegionalSettings() {
  // Read once, so both charsets are filled from the same locale names.
  const LocaleNames names = LocaleNamesFromEnvironment();
  for (const Charset charset : {Charset::kWindows1252, Charset::kUtf8}) {
    StoreProgramRegionalSettings(ReadRegionalSettings(names, charset));
  }
}
