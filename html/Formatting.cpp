// General number and money texts.
#include "html/Formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kMaxSignificant = 18;

// A number as 0.d1d2...dn times 10 to the power `exponent`, with its sign.
// No leading or trailing zeros in `digits`; zero has count 0, exponent 0 and a
// positive sign.
struct DecimalDigits {
  char digits[kMaxSignificant];
  int count = 0;
  int exponent = 0;
  bool negative = false;
};

// The digits of a finite `value` for at most `precision` significant digits
// and at most `decimals` digits after the decimal point.
DecimalDigits ToDecimalDigits(double value, int precision, int decimals) {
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

void AppendMark(std::string& out, char mark) {
  if (mark != '\0') out.push_back(mark);
}

void AppendUnsigned(std::string& out, unsigned value) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// Step 4 of the general number text: a number that is not 0.
void AppendDigitsText(std::string& out, const DecimalDigits& d, int precision, char decimalMark) {
  if (d.negative) out.push_back('-');
  const int e = d.exponent;
  if (e > precision || e < -3) {
    out.push_back(d.digits[0]);
    if (d.count > 1) {
      AppendMark(out, decimalMark);
      out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    out.push_back('E');
    const int power = e - 1;
    if (power < 0) out.push_back('-');
    AppendUnsigned(out, static_cast<unsigned>(std::abs(power)));
  } else if (e >= 1) {
    const int whole = std::min(e, d.count);
    out.append(d.digits, static_cast<std::size_t>(whole));
    if (e > d.count) out.append(static_cast<std::size_t>(e - d.count), '0');
    if (d.count > e) {
      AppendMark(out, decimalMark);
      out.append(d.digits + e, static_cast<std::size_t>(d.count - e));
    }
  } else {
    out.push_back('0');
    AppendMark(out, decimalMark);
    out.append(static_cast<std::size_t>(-e), '0');
    out.append(d.digits, static_cast<std::size_t>(d.count));
  }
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

constexpr const char* kPositiveLayouts[] = {"$*", "*$", "$ *", "* $"};
constexpr const char* kNegativeLayouts[] = {"($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-",
                                            "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $", "($ *)", "(* $)"};

// The number part of a money text: grouped whole digits, then `decimals` digits.
void AppendMoneyNumber(std::string& out, const DecimalDigits& d, int decimals, const RegionalSettings& settings) {
  int next = 0;  // the next digit to take; "0" once they run out
  auto take = [&]() { return next < d.count ? d.digits[next++] : '0'; };
  const int e = d.exponent;
  if (e <= 0) {
    out.push_back('0');
  } else {
    int inGroup = ((e - 1) % 3) + 1;
    for (int i = 0; i < e; ++i) {
      if (inGroup == 0) {
        AppendMark(out, settings.GroupMark);
        inGroup = 3;
      }
      out.push_back(take());
      --inGroup;
    }
  }
  if (decimals > 0) {
    AppendMark(out, settings.DecimalMark);
    const int written = std::min(decimals, kMaxSignificant);
    int zeros = e < 0 ? std::min(-e, written) : 0;
    out.append(static_cast<std::size_t>(zeros), '0');
    for (int i = zeros; i < written; ++i) out.push_back(take());
  }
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
  const char* layout = d.negative ? kNegativeLayouts[std::clamp(settings.MoneyNegativeLayout, 0, 15)]
                                  : kPositiveLayouts[std::clamp(settings.MoneyPositiveLayout, 0, 3)];
  for (const char* c = layout; *c != '\0'; ++c) {
    if (*c == '$') {
      out += settings.MoneySymbol;
    } else if (*c == '*') {
      AppendMoneyNumber(out, d, decimals, settings);
    } else {
      out.push_back(*c);
    }
  }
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
