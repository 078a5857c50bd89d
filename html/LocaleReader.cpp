/*
 * Works out which locale names the environment gives for numbers, money and time, then reads both
 * sources of locale data for those names and merges them into one set of settings.
 */
#include "html/LocaleReader.h"

#include <cstdlib>
#include <string>

#include "html/PosixLocaleReader.h"
#include "html/QtLocaleReader.h"

namespace {

// C, POSIX and their variants ("C.UTF-8", "POSIX@x") stand for no regional
// settings of the user's: their groups keep every fallback.
std::string UnlessDefault(const std::string& name) {
  // Cut at the first "." or "@": "C.UTF-8" gives "C"; a name with neither is compared whole.
  const std::string base = name.substr(0, name.find_first_of(".@"));
  return base == "C" || base == "POSIX" ? std::string() : name;
}

}  // namespace

LocaleNames ResolveLocaleNames(const std::function<const char*(const char*)>& lookup) {
  auto resolve = [&](const char* category) -> std::string {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
      const char* value = lookup(variable);
      if (value != nullptr && *value != '\0') return value;
    }
    return {};
  };
  return LocaleNames{resolve("LC_NUMERIC"), resolve("LC_MONETARY"), resolve("LC_TIME")};
}

LocaleNames LocaleNamesFromEnvironment() {
  return ResolveLocaleNames([](const char* name) -> const char* { return std::getenv(name); });
}

RegionalSettings ReadRegionalSettings(const LocaleNames& names, Charset charset) {
  // An emptied name opens no installed locale, so its group stays absent; "C" itself would open
  // and count as the system's values.
  const LocaleNames named{UnlessDefault(names.Numeric), UnlessDefault(names.Monetary), UnlessDefault(names.Time)};
  RegionalSettings settings =
      MergeLocaleValues(ReadPosixLocaleValues(named, charset), ReadQtLocaleValues(named, charset));
  settings.charset = charset;
  return settings;
}
