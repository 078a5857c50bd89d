/*
 * MergeLocaleValues starts from a default RegionalSettings and overwrites only what the chosen
 * source supplies, so a fallback needs no code of its own. Pick chooses the source of the number
 * and money groups. The time group goes through TakeTime instead, because its short date may have
 * to cross over to the other source.
 */
#include "html/LocaleValues.h"

#include <cstddef>

namespace {

// A present '\0' or empty string does overwrite the fallback; only in the name arrays below does
// empty mean missing.
template <typename T>
void Take(T& setting, const std::optional<T>& value) {
  if (value) setting = *value;
}

template <std::size_t N>
void TakeNames(std::array<std::string, N>& settings, const std::array<std::string, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!names[i].empty()) settings[i] = names[i];
  }
}

// The group's values from the first source that has the group, or nullptr.
template <typename T>
const T* Pick(const std::optional<T>& first, const std::optional<T>& second) {
  // The pointer looks into the caller's optional and is valid only as long as that lives.
  if (first) return &*first;
  if (second) return &*second;
  return nullptr;
}

void TakeTime(const TimeValues& time, const TimeValues* other, RegionalSettings& s) {
  const TimeValues* date = &time;
  // The mark and the pattern move together: "/" in the pattern stands for DateMark, so mixing
  // sources would print one locale's field order with another's separator.
  if (time.ShortDateUnwritable) date = other != nullptr && !other->ShortDateUnwritable ? other : nullptr;
  if (date != nullptr) {
    Take(s.DateMark, date->DateMark);
    Take(s.ShortDatePattern, date->ShortDatePattern);
  }
  Take(s.LongDatePattern, time.LongDatePattern);
  Take(s.TimeMark, time.TimeMark);
  if (time.Clock) BuildTimePatterns(time.Clock->LeadingZero, time.Clock->TwelveHour, time.Clock->MarkerFirst, s);
  Take(s.AmText, time.AmText);
  Take(s.PmText, time.PmText);
  TakeNames(s.MonthAbbrevs, time.MonthAbbrevs);
  TakeNames(s.MonthNames, time.MonthNames);
  TakeNames(s.DayAbbrevs, time.DayAbbrevs);
  TakeNames(s.DayNames, time.DayNames);
}

}  // namespace

RegionalSettings MergeLocaleValues(const LocaleValues& system, const LocaleValues& qt) {
  RegionalSettings s;
  if (const NumericValues* numeric = Pick(system.Numeric, qt.Numeric)) {
    Take(s.DecimalMark, numeric->DecimalMark);
    Take(s.GroupMark, numeric->GroupMark);
  }
  if (const MonetaryValues* money = Pick(system.Monetary, qt.Monetary)) {
    Take(s.MoneySymbol, money->MoneySymbol);
    Take(s.MoneyPositiveLayout, money->MoneyPositiveLayout);
    Take(s.MoneyNegativeLayout, money->MoneyNegativeLayout);
    Take(s.MoneyDigits, money->MoneyDigits);
  }
  if (system.Time) {
    TakeTime(*system.Time, qt.Time ? &*qt.Time : nullptr, s);
  } else if (qt.Time) {
    // Qt is the only source here, so an unwritable short date goes straight to the fallbacks.
    TakeTime(*qt.Time, nullptr, s);
  }
  return s;
}

void BuildTimePatterns(bool leadingZero, bool twelveHour, bool markerFirst, RegionalSettings& settings) {
  const std::string hour = leadingZero ? "hh" : "h";
  // The marker brings its own blank, and markerFirst has no effect without twelveHour: (true,
  // true, true) gives "AMPM hh:mm" and "AMPM hh:mm:ss".
  const std::string begin = twelveHour && markerFirst ? "AMPM " : "";
  const std::string end = twelveHour && !markerFirst ? " AMPM" : "";
  settings.ShortTimePattern = begin + hour + ":mm" + end;
  settings.LongTimePattern = begin + hour + ":mm:ss" + end;
}
