// The significant digits of number and money texts: the quick path the texts
// take must give what the 18-digit form gives, for every value. Random values
// (fixed seed) of every kind, and the places where a quick path could slip:
// halves at the cut, powers of ten, neighbours of both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "html/Formatting.h"

namespace {

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Every precision and decimals a text asks for, and some it never does.
void ExpectSameDigits(double value, std::vector<std::string>& failures) {
  if (!std::isfinite(value)) return;
  for (int precision : {2, 3, 7, 10, 14, 15, 16, 18}) {
    for (int decimals : {0, 1, 2, 3, 4, 6, 1 << 20}) {
      const std::string used = DecimalDigitsText(value, precision, decimals, TDigitsPath::AsUsed);
      const std::string reference = DecimalDigitsText(value, precision, decimals, TDigitsPath::EighteenDigits);
      if (used != reference && failures.size() < 20) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g P%d D%d: ", value, precision, decimals);
        failures.push_back(text + used + " != " + reference);
      }
    }
  }
}

TEST(FormattingDigits, QuickPathAgreesWithThe18DigitForm) {
  std::mt19937_64 random(20240307);
  std::vector<std::string> failures;
  auto withNeighbours = [&](double v) {
    ExpectSameDigits(v, failures);
    ExpectSameDigits(std::nextafter(v, 0.0), failures);
    ExpectSameDigits(std::nextafter(v, INFINITY), failures);
    ExpectSameDigits(-v, failures);
  };
  for (int i = 0; i < 10000; ++i) {
    // Any bit pattern: every exponent, subnormals too.
    ExpectSameDigits(FromBits(random()), failures);
    // Money-like values: cents, and thousandths plus an eighth.
    const auto m = static_cast<std::int64_t>(random() % 2000000000000ULL) - 1000000000000LL;
    ExpectSameDigits(static_cast<double>(m) / 100.0, failures);
    ExpectSameDigits(static_cast<double>(m % 1000000) / 1000.0 + 0.125, failures);
    // Halves at a cut: (n + 0.5) / 10^d, and their neighbours.
    const int d = static_cast<int>(random() % 16);
    const auto n = static_cast<std::int64_t>(random() % 100000000000000ULL) >> (random() % 40);
    withNeighbours((static_cast<double>(n) + 0.5) / std::pow(10.0, d));
    // Values with few digits at any scale.
    withNeighbours(static_cast<double>(random() % 100000) * std::pow(10.0, static_cast<int>(random() % 40) - 20));
  }
  for (int power = -30; power <= 30; ++power) withNeighbours(std::pow(10.0, power));
  for (double v : {2.675, 1.005, 0.125, 0.145, 1.45, 999999999999999.5, 99999999999999.95, 0.9999999999999999,
                   0.99999999999999994, 9.9999999999999995e-5, 123456789012345.67, 1e15 - 1, 4503599627370495.5}) {
    withNeighbours(v);
  }
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

// The digits themselves, for values whose 18-digit form sits right at a cut.
TEST(FormattingDigits, DigitsAtTheCut) {
  struct Case {
    double value;
    int precision;
    int decimals;
    const char* digits;
  };
  const Case cases[] = {
      {2.675, 15, 2, "267e1"},             // 2.67499999999999982: the 4 decides
      {0.125, 15, 2, "13e0"},              // exact half: upward
      {1.005, 15, 2, "1e1"},               // 1.00499999999999989
      {1234.5, 15, 2, "12345e4"},
      {-0.004, 15, 2, "e0"},               // rounds to nothing
      {0.995, 15, 2, "99e0"},              // 0.994999999999999996
      {0.9999999999999999, 15, 1 << 20, "1e1"},
      {1.0 / 3.0, 15, 1 << 20, "333333333333333e0"},
      {123456789012345.67, 15, 2, "123456789012346e15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DecimalDigitsText(c.value, c.precision, c.decimals, TDigitsPath::AsUsed), c.digits);
    EXPECT_EQ(DecimalDigitsText(c.value, c.precision, c.decimals, TDigitsPath::EighteenDigits), c.digits);
  }
}

}  // namespace
