#include "html/PosixLocaleReader.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "html/LocaleText.h"

namespace {

// One installed locale for one category, with LC_CTYPE of the same name for
// the character set of its texts, which come out as UTF-8.
class InstalledLocale {
 public:
  InstalledLocale(int categoryMask, const std::string& name) {
    // An empty name would make newlocale() read the environment itself.
    if (name.empty()) return;
    // LC_CTYPE is opened along with the category because nl_langinfo_l() takes CODESET from it;
    // without it the character set would be that of the C locale.
    locale_ = newlocale(categoryMask | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale_ == nullptr) return;
    const char* codeset = nl_langinfo_l(CODESET, locale_);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") != 0) {
      converter_ = iconv_open("UTF-8", codeset);  // unknown to iconv: the bytes are taken as UTF-8
    }
  }
  ~InstalledLocale() {
    if (converter_ != kNoConverter) iconv_close(converter_);
    if (locale_ != nullptr) freelocale(locale_);
  }
  // The object owns both handles; a copy would close and free them a second time.
  InstalledLocale(const InstalledLocale&) = delete;
  InstalledLocale& operator=(const InstalledLocale&) = delete;

  explicit operator bool() const { return locale_ != nullptr; }
  locale_t Handle() const { return locale_; }

  // Copied into a string at once, since the C library may reuse the storage behind the returned
  // pointer. Call this only when the object tests true.
  std::string Info(nl_item item) const { return Utf8(nl_langinfo_l(item, locale_)); }

  // A text of the locale in UTF-8. A byte that the character set does not
  // know becomes a byte that begins no UTF-8 character, so it has no form.
  std::string Utf8(const char* text) const {
    if (text == nullptr) return {};
    if (converter_ == kNoConverter) return text;
    // Puts the converter back into its initial state, as the previous text may have left it in the
    // middle of a shift sequence.
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    std::size_t inLeft = std::strlen(text);
    std::string out;
    char buffer[256];
    while (inLeft > 0) {
      char* dst = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t rc = iconv(converter_, &in, &inLeft, &dst, &room);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      // E2BIG only means that the buffer is full: `in` already stands behind what was converted,
      // and the loop goes on with an empty buffer.
      if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      out.push_back('\xFF');  // an unknown or incomplete sequence: on after its first byte
      // iconv() stops at the offending byte, so without this step the loop would meet it forever.
      ++in;
      --inLeft;
    }
    return out;
  }

 private:
  // The value iconv_open() returns on failure, so one test covers both "not needed" and "could not
  // be opened".
  static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
  locale_t locale_ = nullptr;
  iconv_t converter_ = kNoConverter;
};

// The thread's locale for the life of the object: localeconv() reads it.
class UseLocale {
 public:
  // The locale must outlive this object, because a locale may not be freed while the thread uses
  // it. The readers below meet this by borrowing an InstalledLocale from their caller.
  explicit UseLocale(locale_t locale) : previous_(uselocale(locale)) {}
  ~UseLocale() { uselocale(previous_); }
  UseLocale(const UseLocale&) = delete;
  UseLocale& operator=(const UseLocale&) = delete;

 private:
  locale_t previous_;
};

NumericValues ReadNumeric(const InstalledLocale& locale, Charset charset) {
  const UseLocale use(locale.Handle());
  const lconv* conventions = localeconv();
  return NumericValues{LocaleMark(locale.Utf8(conventions->decimal_point), charset),
                       LocaleMark(locale.Utf8(conventions->thousands_sep), charset)};
}

MonetaryValues ReadMonetary(const InstalledLocale& locale, Charset charset) {
  const UseLocale use(locale.Handle());
  const lconv* c = localeconv();
  MonetaryValues values;
  values.MoneySymbol = LocaleText(locale.Utf8(c->currency_symbol), charset);
  if (c->frac_digits != CHAR_MAX) values.MoneyDigits = c->frac_digits;
  values.MoneyPositiveLayout =
      MoneyLayoutFromPosix(PosixMoneyFields{c->p_cs_precedes, c->p_sep_by_space, c->p_sign_posn}, false);
  values.MoneyNegativeLayout =
      MoneyLayoutFromPosix(PosixMoneyFields{c->n_cs_precedes, c->n_sep_by_space, c->n_sign_posn}, true);
  return values;
}

constexpr std::array<nl_item, 12> kMonths = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                             MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
constexpr std::array<nl_item, 12> kMonthAbbrevs = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                                   ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
constexpr std::array<nl_item, 7> kDays = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};  // Sunday first
constexpr std::array<nl_item, 7> kDayAbbrevs = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};

TimeValues ReadTime(const InstalledLocale& locale, const std::string& name, Charset charset) {
  TimeValues values;
  const PosixDate date = DateFromPosix(locale.Info(D_FMT), charset);
  values.ShortDateUnwritable = date.Unwritable;
  values.DateMark = date.DateMark;
  if (date.Pattern) {
    values.ShortDatePattern = ApplyCalendarRule(*date.Pattern, kGregorianCalendar, IsCjkLanguage(name));
  }
  const PosixClock clock = ClockFromPosix(locale.Info(T_FMT), locale.Info(T_FMT_AMPM), charset);
  values.Clock = clock.Clock;
  values.TimeMark = clock.TimeMark;
  values.AmText = WritableLocaleText(locale.Info(AM_STR), charset);
  values.PmText = WritableLocaleText(locale.Info(PM_STR), charset);
  for (std::size_t i = 0; i < 12; ++i) {
    values.MonthNames[i] = LocaleText(locale.Info(kMonths[i]), charset);
    values.MonthAbbrevs[i] = LocaleText(locale.Info(kMonthAbbrevs[i]), charset);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    values.DayNames[i] = LocaleText(locale.Info(kDays[i]), charset);
    values.DayAbbrevs[i] = LocaleText(locale.Info(kDayAbbrevs[i]), charset);
  }
  return values;
}

// One piece of a strftime() format: a conversion (its letter), or literal text (0).
struct Piece {
  char conversion = 0;
  char flag = 0;     // the last flag of the conversion, or 0
  std::string text;  // UTF-8
};

// The text that a composite conversion stands for, or nullopt.
using Expansion = std::optional<std::string_view> (*)(char conversion, std::string_view context);

// The pieces of a format, composite conversions expanded (three levels deep at
// the most, so one that holds itself ends) and neighbouring texts joined.
void Parse(std::string_view format, Expansion expand, std::string_view context, int depth, std::vector<Piece>& out) {
  // Joins text to a preceding text piece, also across an expansion, since the recursion shares
  // `out`. Text between two conversions is thus one piece, which ClockFromPosix relies on when it
  // looks just behind the hour.
  const auto text = [&](std::string_view t) {
    if (t.empty()) return;
    if (!out.empty() && out.back().conversion == 0) {
      out.back().text += t;
    } else {
      out.push_back(Piece{0, 0, std::string(t)});
    }
  };
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      text(format.substr(i));
      return;
    }
    text(format.substr(i, percent - i));
    std::size_t k = percent + 1;
    // The test for '\0' below is needed because strchr() also finds the terminator of its list, so
    // a NUL in the format would pass for a flag. In "%02d" the 0 is the flag and the 2 the width.
    char flag = 0;
    while (k < format.size() && format[k] != '\0' && std::strchr("_-0^#+", format[k]) != nullptr) flag = format[k++];
    while (k < format.size() && format[k] >= '0' && format[k] <= '9') ++k;  // a width
    if (k < format.size() && (format[k] == 'E' || format[k] == 'O')) ++k;   // alternative forms
    if (k >= format.size()) {
      // Keeps the percent sign and what follows it: "%d%-" gives the conversion d and the text
      // "%-".
      text(format.substr(percent));  // an unfinished conversion is text
      return;
    }
    const char conversion = format[k];
    i = k + 1;
    if (conversion == '%') {
      text("%");
    } else if (conversion == 'n') {
      text("\n");
    } else if (conversion == 't') {
      text("\t");
    } else if (const std::optional<std::string_view> expansion = expand(conversion, context)) {
      // A T_FMT_AMPM that contains "%r" is expanded at depths 0, 1 and 2; the "%r" met at depth 3
      // adds nothing.
      if (depth < 3) Parse(*expansion, expand, context, depth + 1, out);
    } else {
      out.push_back(Piece{conversion, flag, {}});
    }
  }
}

std::vector<Piece> Parse(std::string_view format, Expansion expand, std::string_view context = {}) {
  std::vector<Piece> pieces;
  Parse(format, expand, context, 0, pieces);
  return pieces;
}

std::optional<std::string_view> DateExpansion(char conversion, std::string_view) {
  if (conversion == 'D') return "%m/%d/%y";
  if (conversion == 'F') return "%Y-%m-%d";
  return std::nullopt;
}

std::optional<std::string_view> TimeExpansion(char conversion, std::string_view amPmFormat) {
  // An empty T_FMT_AMPM is still a present expansion: "%r" then yields no pieces, no hour is found
  // and the clock stays absent.
  if (conversion == 'r') return amPmFormat;
  if (conversion == 'T') return "%H:%M:%S";
  if (conversion == 'R') return "%H:%M";
  return std::nullopt;
}

// Whether a conversion's number has a leading zero, by default or by its flag.
bool LeadingZero(const Piece& piece, bool byDefault) {
  // "_" pads with a blank, which the patterns have no token for, so it counts as no leading zero.
  // Flags such as "^" fall through to the default.
  if (piece.flag == '-' || piece.flag == '_') return false;
  if (piece.flag == '0') return true;
  return byDefault;
}

struct DateToken {
  char letter = 0;  // 0: the conversion writes nothing
  std::size_t count = 0;
};

// The letters d and m serve twice: counts 1 and 2 are numbers, 3 and 4 the short and long names.
// So %d gives "dd" and %a gives "ddd".
DateToken DateTokenOf(const Piece& piece) {
  switch (piece.conversion) {
    case 'd':
      return {'d', LeadingZero(piece, true) ? 2u : 1u};
    case 'e':
      return {'d', LeadingZero(piece, false) ? 2u : 1u};
    case 'm':
      return {'m', LeadingZero(piece, true) ? 2u : 1u};
    case 'y':
      return {'y', 2};
    case 'Y':
      return {'y', 4};
    case 'a':
      return {'d', 3};
    case 'A':
      return {'d', 4};
    case 'b':
    case 'h':
      return {'m', 3};
    case 'B':
      return {'m', 4};
    default:
      return {};
  }
}

bool IsHour(char conversion) {
  return conversion == 'H' || conversion == 'I' || conversion == 'k' || conversion == 'l';
}

}  // namespace

std::optional<int> MoneyLayoutFromPosix(const PosixMoneyFields& f, bool negative) {
  // Also guards the table lookup at the end, which uses SignPosn as its index.
  if (f.CsPrecedes < 0 || f.CsPrecedes > 1 || f.SepBySpace < 0 || f.SepBySpace > 2 || f.SignPosn < 0 ||
      f.SignPosn > 4) {
    return std::nullopt;
  }
  const bool symbolFirst = f.CsPrecedes == 1;
  const bool blank = f.SepBySpace == 1 || (f.SepBySpace == 2 && f.SignPosn == (symbolFirst ? 4 : 3));
  // The sign position picks no positive row, though it can decide the blank: {0, 1, 1} gives 1 + 2
  // = 3.
  if (!negative) return (symbolFirst ? 0 : 1) + (blank ? 2 : 0);
  // Rows by sign_posn: {without blank, with blank}.
  constexpr int kSymbolFirst[5][2] = {{0, 14}, {1, 9}, {3, 11}, {1, 9}, {2, 12}};
  // With the symbol last, a sign after everything and a sign right after the symbol are the same
  // place, hence equal rows 2 and 4; rows 1 and 3 of the other table match likewise. Negative {0,
  // 2, 3} has its blank and gives 13, while {0, 2, 1} has none and gives 5.
  constexpr int kSymbolLast[5][2] = {{4, 15}, {5, 8}, {7, 10}, {6, 13}, {7, 10}};
  const int(&rows)[5][2] = symbolFirst ? kSymbolFirst : kSymbolLast;
  return rows[f.SignPosn][blank ? 1 : 0];
}

PosixDate DateFromPosix(std::string_view dFmt, Charset charset) {
  // Date fields and the texts between them, conversions that write nothing left out.
  struct Item {
    DateToken token;
    std::string text;  // UTF-8, when token.letter is 0
  };
  std::vector<Item> items;
  for (const Piece& piece : Parse(dFmt, DateExpansion)) {
    const DateToken token = piece.conversion == 0 ? DateToken{} : DateTokenOf(piece);
    if (piece.conversion != 0 && token.letter == 0) continue;
    if (token.letter == 0 && !items.empty() && items.back().token.letter == 0) {
      items.back().text += piece.text;
    } else {
      items.push_back(Item{token, piece.text});
    }
  }

  PosixDate date;
  std::vector<std::string> texts(items.size());  // the form of each text in the charset
  bool anyToken = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].token.letter != 0) {
      anyToken = true;
      continue;
    }
    std::optional<std::string> text = WritableLocaleText(items[i].text, charset);
    if (!text) {
      date.Unwritable = true;
      return date;
    }
    texts[i] = std::move(*text);
  }
  if (!anyToken) return date;

  // The text between the first two fields, when it writes something: its
  // first character (in Windows-1252 the first byte of its form; in UTF-8 the
  // first that is no format character) is the mark, the rest follows it.
  const auto markEnd = [&](const std::string& text) -> std::size_t {
    if (charset == Charset::kUtf8) return LocaleMarkEnd(text);
    return text.empty() ? 0 : 1;
  };
  std::optional<std::size_t> markText;
  for (std::size_t i = 0; i + 2 < items.size(); ++i) {
    if (items[i].token.letter == 0) continue;
    if (items[i + 1].token.letter == 0 && items[i + 2].token.letter != 0 && markEnd(texts[i + 1]) != 0) {
      markText = i + 1;
    }
    break;
  }
  if (markText) {
    const std::string& text = texts[*markText];
    date.DateMark = charset == Charset::kUtf8 ? LocaleMark(text, charset) : TMark(text[0]);
  }

  PatternWriter pattern;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].token.letter != 0) {
      pattern.Token(items[i].token.letter, items[i].token.count);
    } else if (markText && items[i].text == items[*markText].text) {
      pattern.Separator('/');
      pattern.Literal(std::string_view(texts[i]).substr(markEnd(texts[i])));
    } else {
      pattern.Literal(texts[i]);
    }
  }
  date.Pattern = pattern.Finish();
  return date;
}

PosixClock ClockFromPosix(std::string_view tFmt, std::string_view tFmtAmPm, Charset charset) {
  const std::vector<Piece> pieces = Parse(tFmt, TimeExpansion, tFmtAmPm);
  PosixClock clock;
  bool markerBefore = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.conversion == 'p' || piece.conversion == 'P') markerBefore = true;
    if (!IsHour(piece.conversion)) continue;
    const bool twelveHour = piece.conversion == 'I' || piece.conversion == 'l';
    clock.Clock = ClockFlags{LeadingZero(piece, piece.conversion == 'H' || piece.conversion == 'I'), twelveHour,
                             twelveHour && markerBefore};
    clock.TimeMark = ':';
    if (i + 1 < pieces.size() && pieces[i + 1].conversion == 0) {
      const std::optional<TMark> mark = LocaleMark(pieces[i + 1].text, charset);
      if (mark != TMark()) clock.TimeMark = mark;  // no form: absent
    }
    break;
  }
  return clock;
}

LocaleValues ReadPosixLocaleValues(const LocaleNames& names, Charset charset) {
  LocaleValues values;
  if (const InstalledLocale numeric(LC_NUMERIC_MASK, names.Numeric); numeric) {
    values.Numeric = ReadNumeric(numeric, charset);
  }
  if (const InstalledLocale monetary(LC_MONETARY_MASK, names.Monetary); monetary) {
    values.Monetary = ReadMonetary(monetary, charset);
  }
  if (const InstalledLocale time(LC_TIME_MASK, names.Time); time) values.Time = ReadTime(time, names.Time, charset);
  return values;
}
