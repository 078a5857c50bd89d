// Placeholder until the formatters land.
#include "html/Formatting.h"

std::string GeneralNumberText(double, int, const RegionalSettings&) { return {}; }
std::string MoneyText(double, const RegionalSettings&) { return {}; }
std::string ApplyPattern(std::string_view, const TDateTimeParts&, const RegionalSettings&) { return {}; }
