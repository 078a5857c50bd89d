// Reading the regional settings from the user's locale.
//
// The locale of each group of settings is resolved as the C library does for
// its categories: LC_ALL, then the category's own variable (LC_NUMERIC for the
// separators, LC_MONETARY for the money settings, LC_TIME for dates, times and
// names), then LANG; an empty variable counts as unset.
//
// Each group is read from the C library when its locale is installed there
// (html/PosixLocaleReader.h), else from Qt's built-in locale data
// (html/QtLocaleReader.h); MergeLocaleValues (html/LocaleValues.h) joins them.
// A locale that is C or POSIX (C.UTF-8 too), unset, or known to neither gives
// every setting of its group the fallback: the member initialisers of
// RegionalSettings. Texts are in the charset asked for (html/LocaleText.h).
#pragma once

#include <functional>

#include "html/LocaleValues.h"
#include "html/RegionalSettings.h"

// `lookup` returns an environment variable's value, or nullptr when it is unset.
LocaleNames ResolveLocaleNames(const std::function<const char*(const char*)>& lookup);
// The names from the process environment.
LocaleNames LocaleNamesFromEnvironment();

// The settings of the named locales, with texts in `charset`. Never fails.
RegionalSettings ReadRegionalSettings(const LocaleNames& names, Charset charset = Charset::kWindows1252);
