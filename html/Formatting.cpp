// General number and money texts.
#include "html/Formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "html/DigitPairs.h"

namespace {

constexpr int kMaxSignificant = 18;

// A number as 0.d1d2...dn times 10 to the power `exponent`, with its sign.
// No leading or trailing zeros in `digits`; zero has count 0, exponent 0 and a
// positive sign.
struct DecimalDigits {
  DecimalDigits() { std::memset(digits, '0', sizeof digits); }

  // With room after the digits for 16-byte copies from any of them
  // (PutDigits); '0' after them, as far as a money text reads (15 whole
  // digits and 18 decimals).
  char digits[kMaxSignificant + 16];
  int count = 0;
  int exponent = 0;
  bool negative = false;
};

// The digits of a finite `value` for at most `precision` significant digits
// and at most `decimals` digits after the decimal point: its 18-digit
// correctly rounded decimal form, cut at that place with a 5 or more rounding
// upward.
DecimalDigits By18Digits(double value, int precision, int decimals) {
  DecimalDigits result;
  if (value == 0.0) return result;

  // 18 significant digits, correctly rounded: d.ddddddddddddddddde[+-]x.
  char buffer[40];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 17);
  if (ec != std::errc{}) return result;  // cannot happen for a finite value and this buffer
  char s[kMaxSignificant];
  s[0] = buffer[0];
  std::copy(buffer + 2, buffer + 2 + (kMaxSignificant - 1), s + 1);
  const char* expText = buffer + 2 + (kMaxSignificant - 1) + 1;  // after the 'e'
  int x = 0;
  std::from_chars(expText[0] == '+' ? expText + 1 : expText, end, x);
  int e = x + 1;

  long long k = static_cast<long long>(e) + decimals;
  if (k < 0) return result;
  k = std::min<long long>({k, precision, kMaxSignificant});
  const int kept = static_cast<int>(k);

  if (kept < kMaxSignificant && s[kept] >= '5') {
    int n = kept;
    while (n > 0 && s[n - 1] == '9') --n;  // a digit that becomes ten is dropped
    if (n == 0) {
      result.digits[0] = '1';
      result.count = 1;
      ++e;
    } else {
      std::copy(s, s + n, result.digits);
      ++result.digits[n - 1];
      result.count = n;
    }
  } else {
    int n = kept;
    while (n > 0 && s[n - 1] == '0') --n;
    if (n == 0) return result;
    std::copy(s, s + n, result.digits);
    result.count = n;
  }
  result.exponent = e;
  result.negative = std::signbit(value);
  return result;
}

// x * y as hi + lo exactly (Dekker's product with Veltkamp's split; no
// overflow or underflow for the magnitudes used here).
void ExactProduct(double x, double y, double& hi, double& lo) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  hi = x * y;
  const double cx = kSplit * x;
  const double xh = cx - (cx - x);
  const double xl = x - xh;
  const double cy = kSplit * y;
  const double yh = cy - (cy - y);
  const double yl = y - yh;
  lo = ((xh * yh - hi) + xh * yl + xl * yh) + xl * yl;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The same digits as By18Digits, without making the 18-digit form, for the
// common numbers; false when this path cannot decide them (the caller then
// takes By18Digits).
//
// Let x = |value| (a normal number) with 10^(E-1) <= x < 10^E, and k = min(E +
// decimals, precision) the digits kept, with 1 <= k <= 15 and 0 <= s = k - E
// <= 22. By18Digits keeps round-half-up(D * 10^s) as the k digits, where D is
// the 18-digit form of x; |D - x| <= 0.5 * 10^(E-18), so |D * 10^s - y| <=
// 0.5 * 10^(k-18) <= 5e-4 for y = x * 10^s. Here y is had exactly as p + lo
// (10^s is exact, the product is Dekker's), p < 10^15 < 2^53, so f = floor(p)
// and p - f are exact, and r = (p - f) + lo is y - f within 1e-15. When r is
// more than 1e-3 away from 0.5 and 1.5, the rounding of D * 10^s and of y
// fall on the same side: q = f, or f + 1 when r > 0.5 (r < 0 means y just
// below f: it still rounds to f). E is guessed from the binary exponent
// (within one) and checked by the range of p: 10^(k-1) < p < 10^k - 1 holds
// only for the right E, and keeps D away from a power of ten, where D's own
// exponent could differ from E. q then has exactly k digits, the digits
// By18Digits keeps, and neither path carries past them. A `precision` above
// 15, a subnormal or tiny or huge x, or a value near a decision are left to
// By18Digits; tests/html/FormattingDigits_test.cpp compares the two paths
// over random values.
bool ByScaledInteger(double value, int precision, int decimals, DecimalDigits& result) {
  if (precision > 15) return false;
  const double x = std::fabs(value);
  if (!(x >= 1e-8 && x < 1e15)) return false;  // also NaN
  // x = m * 2^b with 0.5 <= m < 1 (x is normal here), b from the exponent bits.
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int binaryExponent = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
  // floor((b - 1) * log10(2)) + 1 is E or E - 1; 78913 / 2^18 is log10(2) to
  // well within what the small exponents here need, and a guess one too small
  // is put right below.
  int e = (((binaryExponent - 1) * 78913) >> 18) + 1;
  for (int attempt = 0; attempt < 2; ++attempt, ++e) {
    const long long kept = std::min<long long>(static_cast<long long>(e) + decimals, precision);
    if (kept < 1) return false;
    const int k = static_cast<int>(kept);
    const int scale = k - e;
    if (scale < 0 || scale > 22) return false;
    double p = x;  // times 10^0 it is exact as it is
    double lo = 0;
    if (scale != 0) ExactProduct(x, kPowersOfTen[scale], p, lo);
    if (p >= kPowersOfTen[k] - 1) continue;  // E is one more (or D near 10^E: decided below)
    if (!(p > kPowersOfTen[k - 1])) return false;
    const double f = static_cast<double>(static_cast<std::int64_t>(p));  // floor: 1 < p < 10^15
    const double r = (p - f) + lo;
    if (std::fabs(r - 0.5) <= 1e-3 || r >= 1.5 - 1e-3) return false;
    std::uint64_t q = static_cast<std::uint64_t>(f) + (r > 0.5 ? 1 : 0);
    // k digits, trailing zeros dropped: at most k - 1 <= 14 of them, taken
    // off in steps of 8, 4, 2 and 1 instead of one at a time.
    int count = k;
    const bool zeros8 = q % 100000000 == 0;
    q = zeros8 ? q / 100000000 : q;
    count -= zeros8 ? 8 : 0;
    const bool zeros4 = q % 10000 == 0;
    q = zeros4 ? q / 10000 : q;
    count -= zeros4 ? 4 : 0;
    const bool zeros2 = q % 100 == 0;
    q = zeros2 ? q / 100 : q;
    count -= zeros2 ? 2 : 0;
    const bool zeros1 = q % 10 == 0;
    q = zeros1 ? q / 10 : q;
    count -= zeros1 ? 1 : 0;
    // Two digits at a time from the end.
    int i = count;
    for (; i >= 2; i -= 2) {
      std::memcpy(result.digits + i - 2, kDigitPairs + 2 * (q % 100), 2);
      q /= 100;
    }
    if (i == 1) result.digits[0] = static_cast<char>('0' + q);
    result.count = count;
    result.exponent = e;
    result.negative = std::signbit(value);
    return true;
  }
  return false;
}

DecimalDigits ToDecimalDigits(double value, int precision, int decimals) {
  DecimalDigits result;
  if (ByScaledInteger(value, precision, decimals, result)) return result;
  return By18Digits(value, precision, decimals);
}

std::string DigitsText(const DecimalDigits& d) {
  std::string text;
  if (d.negative) text.push_back('-');
  text.append(d.digits, static_cast<std::size_t>(d.count));
  text.push_back('e');
  text.append(std::to_string(d.exponent));
  return text;
}

// Copies the `n` digits at `from`, digits of a DecimalDigits, to `p`, in
// whole 16-byte steps: `from` has room after its digits, and `p` needs 16
// bytes more than `n`.
char* PutDigits(char* p, const char* from, int n) {
  std::memcpy(p, from, 16);
  if (n > 16) std::memcpy(p + 16, from + 16, 16);
  return p + n;
}

// Step 4 of the general number text: a number that is not 0. Made in a local
// buffer and appended at once: at most a sign, 18 digits, the decimal mark
// (four bytes stored) and "E-" with three digits of exponent, or a sign, "0",
// the mark, three zeros and 18 digits; and 16 bytes more for the last PutDigits.
void AppendDigitsText(std::string& out, const DecimalDigits& d, int precision, const TMark& decimalMark) {
  char buffer[64];
  char* p = buffer;
  auto putMark = [&] { p = decimalMark.CopyTo(p); };
  auto putDigits = [&](const char* digits, int n) { p = PutDigits(p, digits, n); };
  auto putZeros = [&](int n) {
    std::memset(p, '0', static_cast<std::size_t>(n));
    p += n;
  };
  if (d.negative) *p++ = '-';
  const int e = d.exponent;
  if (e > precision || e < -3) {
    *p++ = d.digits[0];
    if (d.count > 1) {
      putMark();
      putDigits(d.digits + 1, d.count - 1);
    }
    *p++ = 'E';
    const int power = e - 1;
    if (power < 0) *p++ = '-';
    p = std::to_chars(p, buffer + sizeof buffer, static_cast<unsigned>(std::abs(power))).ptr;
  } else if (e >= 1) {
    putDigits(d.digits, std::min(e, d.count));
    if (e > d.count) putZeros(e - d.count);
    if (d.count > e) {
      putMark();
      putDigits(d.digits + e, d.count - e);
    }
  } else {
    *p++ = '0';
    putMark();
    putZeros(-e);
    putDigits(d.digits, d.count);
  }
  out.append(buffer, static_cast<std::size_t>(p - buffer));
}

bool AppendSpecialValue(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NAN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

// The number part of a money text at `p`: grouped whole digits, then
// `decimals` digits; returns its end. The exponent is at most 15 here (a
// larger one is written as a general number), so it takes at most
// kMoneyNumberRoom bytes: 15 digits, 4 group marks and the decimal mark of up
// to four bytes each, and 18 decimals; and `p` needs 16 bytes more for the
// whole-step copies. The digits are copied in runs, '0' once they run out.
constexpr std::size_t kMoneyNumberRoom = 15 + 5 * 4 + 18;
char* PutMoneyNumber(char* p, const DecimalDigits& d, int decimals, const RegionalSettings& settings) {
  const char* digit = d.digits;  // the next to write
  const int e = d.exponent;
  if (e <= 0) {
    *p++ = '0';
  } else {
    // A first group of one to three digits, then a group mark before each
    // further three; a group is copied as four bytes, the last of which the
    // next group writes over.
    const TMark& group = settings.GroupMark;
    const int first = (e - 1) % 3 + 1;
    std::memcpy(p, digit, 4);
    p += first;
    digit += first;
    for (int i = first; i < e; i += 3) {
      p = group.CopyTo(p);
      std::memcpy(p, digit, 4);
      p += 3;
      digit += 3;
    }
  }
  if (decimals > 0) {
    p = settings.DecimalMark.CopyTo(p);
    const int written = std::min(decimals, kMaxSignificant);
    const int zeros = e < 0 ? std::min(-e, written) : 0;
    for (int i = 0; i < zeros; ++i) *p++ = '0';
    const int rest = written - zeros;
    if (rest <= 16) {
      std::memcpy(p, digit, 16);
      p += rest;
    } else {
      for (int i = 0; i < rest; ++i) *p++ = *digit++;
    }
  }
  return p;
}

}  // namespace

void AppendGeneralNumberText(std::string& out, double value, int precision, const RegionalSettings& settings) {
  if (AppendSpecialValue(out, value)) return;
  precision = std::clamp(precision, 2, kMaxSignificant);
  const DecimalDigits d = ToDecimalDigits(value, precision, 1 << 20);
  if (d.count == 0) {
    out.push_back('0');
    return;
  }
  AppendDigitsText(out, d, precision, settings.DecimalMark);
}

void AppendMoneyText(std::string& out, double value, const RegionalSettings& settings) {
  constexpr int kPrecision = 15;
  if (AppendSpecialValue(out, value)) return;
  // Bounded so that E + D cannot overflow; more than 18 decimals are never written.
  const int decimals = std::clamp(settings.MoneyDigits, 0, 1 << 20);
  const DecimalDigits d = ToDecimalDigits(value, kPrecision, decimals);
  if (d.exponent > kPrecision) {
    AppendDigitsText(out, d, kPrecision, settings.DecimalMark);
    return;
  }
  const char* layout = d.negative ? kMoneyNegativeLayouts[std::clamp(settings.MoneyNegativeLayout, 0, 15)]
                                  : kMoneyPositiveLayouts[std::clamp(settings.MoneyPositiveLayout, 0, 3)];
  // The text is made in a local buffer and appended at once: the layout's
  // marks (at most four), the number with its room for whole-step copies
  // and a symbol of up to kShortSymbol characters. A longer symbol goes to
  // `out` on its own.
  constexpr std::size_t kShortSymbol = 32;
  char buffer[4 + kMoneyNumberRoom + 16 + kShortSymbol];
  char* p = buffer;
  const std::string& symbol = settings.MoneySymbol;
  for (const char* c = layout; *c != '\0'; ++c) {
    if (*c == '$') {
      if (symbol.size() > kShortSymbol) {
        out.append(buffer, static_cast<std::size_t>(p - buffer)).append(symbol);
        p = buffer;
      } else if (!symbol.empty()) {
        std::memcpy(p, symbol.data(), symbol.size());
        p += symbol.size();
      }
    } else if (*c == '*') {
      p = PutMoneyNumber(p, d, decimals, settings);
    } else {
      *p++ = *c;
    }
  }
  out.append(buffer, static_cast<std::size_t>(p - buffer));
}

std::string GeneralNumberText(double value, int precision, const RegionalSettings& settings) {
  std::string text;
  AppendGeneralNumberText(text, value, precision, settings);
  return text;
}

std::string MoneyText(double value, const RegionalSettings& settings) {
  std::string text;
  AppendMoneyText(text, value, settings);
  return text;
}

std::string DecimalDigitsText(double value, int precision, int decimals, TDigitsPath path) {
  if (path == TDigitsPath::EighteenDigits) return DigitsText(By18Digits(value, precision, decimals));
  return DigitsText(ToDecimalDigits(value, precision, decimals));
}
