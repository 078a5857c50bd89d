// Locales compiled by the tests themselves with localedef, so that the tests
// of the C library's locale data need no generated system locales.
//
// The locales live in one folder that every test process of a build shares,
// $ZERV_TEST_BINARY_DIR/test-locales (a temporary folder of the process when
// that variable is unset). Each locale is compiled once, under a lock of its
// own, and compiled again only when its source, charmap or localedef changes.
// Of a system's locale, only the categories the program reads are compiled
// where localedef can: LC_NUMERIC, LC_MONETARY and LC_TIME, in the charmap's
// character set.
#pragma once

#include <optional>
#include <string>

// Makes the locale `name` (as a program names it: "de_DE.UTF-8", "de_DE@euro")
// from the system's locale source `base` ("de_DE", from Debian's `locales`
// package) or, when `source` is given, from that source text, with the
// charmap `charmap` ("UTF-8", "ISO-8859-15"). Returns the reason when it cannot.
std::optional<std::string> MakeSystemTestLocale(const std::string& name, const std::string& base,
                                                const std::string& charmap);
std::optional<std::string> MakeTestLocaleFromSource(const std::string& name, const std::string& source,
                                                    const std::string& charmap);

// The folder of the test locales; LOCPATH names it so the C library finds them.
// The C library looks there first and then in its own folder, so a locale
// that the system has installed (all of them with Debian's locales-all) is
// found even where the tests did not compile it.
std::string TestLocalePath();
void UseTestLocales();

// A name of the locale `base` ("en_US") that no system has installed, for the
// tests of a locale that the C library lacks: its character set is called
// "NO-SUCH-CHARSET", and the C library refuses a locale whose character set
// is not the one named, while Qt's data go by language and territory alone.
std::string UninstalledLocaleName(const std::string& base);
// The reason when the C library opens `name` after all (with LOCPATH as set).
std::optional<std::string> CheckUninstalled(const std::string& name);
