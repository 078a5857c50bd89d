#include "html/LocaleReader.h"

#include "db/Windows1252.h"
#include "html/Formatting.h"

#include <QLocale>
#include <QString>

#include <cstdlib>
#include <optional>

namespace {

// The Windows-1252 byte of one character, '\0' when it is dropped.
char To1252(char16_t c) {
  // The five bytes that the code page leaves unassigned stand for no character of a locale.
  if (c < 0x80 || c > 0x9F) {
    if (const std::optional<unsigned char> b = UnicodeToWindows1252(c)) return static_cast<char>(*b);
  }
  if ((c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F) return '\xA0';  // spaces
  if (c == 0x2212 || c == 0x2010 || c == 0x2011) return '-';
  if (QChar(c).category() == QChar::Other_Format) return '\0';  // direction marks and the like
  return '?';
}

std::string To1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.push_back('?');
      ++i;
      continue;
    }
    const char b = To1252(c.unicode());
    if (b != '\0') out.push_back(b);
  }
  return out;
}

// The first character of a value; '\0' for an empty one.
char FirstChar1252(const QString& text) {
  const std::string s = To1252(text);
  return s.empty() ? '\0' : s[0];
}

// The locale behind a name such as "de_DE.UTF-8" or "sr_RS@latin", or none
// when its values cannot be read.
std::optional<QLocale> OpenLocale(const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return std::nullopt;
  QLocale locale(QString::fromStdString(base));
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return std::nullopt;
  return locale;
}

bool IsMinus(QChar c) {
  return c == u'-' || c == QChar(0x2212) || c == QChar(0x2010) || c == QChar(0x2011) || c == QChar(0x2013);
}

struct MoneyShape {
  std::string layout;  // "$" symbol, "*" number, "-", "(", ")", " "
  int decimals = 0;
};

// The shape of a currency text such as "-1.234,50 €" -> "-* $", 2 decimals.
MoneyShape ShapeOf(const QString& text, const QString& symbol, const QString& decimalPoint, const QString& group) {
  MoneyShape shape;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (!symbol.isEmpty() && QStringView(text).mid(i).startsWith(symbol)) {
      shape.layout.push_back('$');
      i += symbol.size();
    } else if (c.isDigit()) {
      bool inFraction = false;
      while (i < text.size()) {
        if (text[i].isDigit()) {
          if (inFraction) ++shape.decimals;
          ++i;
          continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        auto separatorThenDigit = [&](const QString& sep) {
          return !sep.isEmpty() && rest.startsWith(sep) && rest.size() > sep.size() && rest[sep.size()].isDigit();
        };
        if (!inFraction && separatorThenDigit(decimalPoint)) {
          inFraction = true;
          i += decimalPoint.size();
        } else if (!inFraction && separatorThenDigit(group)) {
          i += group.size();
        } else {
          break;
        }
      }
      shape.layout.push_back('*');
    } else if (IsMinus(c)) {
      shape.layout.push_back('-');
      ++i;
    } else if (c == u'(' || c == u')') {
      shape.layout.push_back(static_cast<char>(c.unicode()));
      ++i;
    } else if (c.isSpace() || c.category() == QChar::Separator_Space) {
      if (shape.layout.empty() || shape.layout.back() != ' ') shape.layout.push_back(' ');
      ++i;
    } else {
      ++i;  // formatting marks and stray characters
    }
  }
  // Blanks at either end are no part of the layout.
  while (!shape.layout.empty() && shape.layout.back() == ' ') shape.layout.pop_back();
  while (!shape.layout.empty() && shape.layout.front() == ' ') shape.layout.erase(0, 1);
  return shape;
}

template <std::size_t N>
int RowOf(const std::string& layout, const char* const (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (layout == rows[i]) return static_cast<int>(i);
  }
  return -1;
}

void ReadMoney(const QLocale& locale, RegionalSettings& s) {
  const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
  s.MoneySymbol = To1252(symbol);
  const QString decimalPoint = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  const MoneyShape positive = ShapeOf(locale.toCurrencyString(1234.5), symbol, decimalPoint, group);
  const MoneyShape negative = ShapeOf(locale.toCurrencyString(-1234.5), symbol, decimalPoint, group);
  s.MoneyDigits = positive.decimals;
  int pos = RowOf(positive.layout, kMoneyPositiveLayouts);
  if (pos < 0) {
    // Closest row: the symbol's side, and a blank if there is one.
    const std::size_t sym = positive.layout.find('$');
    const std::size_t num = positive.layout.find('*');
    const bool blank = positive.layout.find(' ') != std::string::npos;
    pos = (sym != std::string::npos && num != std::string::npos && sym > num) ? 1 : 0;
    if (blank) pos += 2;
  }
  s.MoneyPositiveLayout = pos;
  int neg = RowOf(negative.layout, kMoneyNegativeLayouts);
  if (neg < 0) {
    constexpr int kMinusFirst[] = {1, 5, 9, 8};  // "-$*", "-*$", "-$ *", "-* $"
    neg = kMinusFirst[pos];
  }
  s.MoneyNegativeLayout = neg;
}

// Letters of Qt's time pattern outside quotes.
struct ClockShape {
  qsizetype hourAt = -1;
  qsizetype hourLength = 0;
  qsizetype markerAt = -1;
  QChar afterHour;
};

ClockShape ClockOf(const QString& format) {
  ClockShape clock;
  qsizetype i = 0;
  while (i < format.size()) {
    const QChar c = format[i];
    if (c == u'\'') {
      const qsizetype close = format.indexOf(u'\'', i + 1);
      i = close < 0 ? format.size() : close + 1;
      continue;
    }
    if ((c == u'h' || c == u'H') && clock.hourAt < 0) {
      clock.hourAt = i;
      while (i < format.size() && format[i] == c) ++i;
      clock.hourLength = i - clock.hourAt;
      if (i < format.size()) clock.afterHour = format[i];
      continue;
    }
    if ((c == u'a' || c == u'A') && clock.markerAt < 0) clock.markerAt = i;
    ++i;
  }
  return clock;
}

// The separator that follows the first field of a date pattern, or '\0'.
char DateSeparatorOf(const QString& format) {
  qsizetype i = 0;
  while (i < format.size() && !format[i].isLetter()) ++i;
  while (i < format.size() && format[i].isLetter()) ++i;
  while (i < format.size() && format[i].category() == QChar::Other_Format) ++i;
  if (i >= format.size() || format[i] == u'\'' || format[i].isLetter()) return '\0';
  return FirstChar1252(format.mid(i, 1));
}

bool IsCjk(const QLocale& locale) {
  const QLocale::Language language = locale.language();
  return language == QLocale::Chinese || language == QLocale::Cantonese || language == QLocale::Japanese ||
         language == QLocale::Korean;
}

void ReadTime(const QLocale& locale, RegionalSettings& s) {
  // Qt knows one calendar for a locale's patterns: the Gregorian, type 1.
  constexpr int kCalendarType = 1;
  const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
  const char dateMark = DateSeparatorOf(shortDate);
  if (dateMark != '\0') s.DateMark = dateMark;
  s.ShortDatePattern = ApplyCalendarRule(DatePatternFromQt(shortDate.toStdString()), kCalendarType, IsCjk(locale));
  s.LongDatePattern = ApplyCalendarRule(DatePatternFromQt(locale.dateFormat(QLocale::LongFormat).toStdString()),
                                        kCalendarType, IsCjk(locale));

  const ClockShape clock = ClockOf(locale.timeFormat(QLocale::ShortFormat));
  if (clock.hourAt >= 0 && !clock.afterHour.isNull() && !clock.afterHour.isLetter() && clock.afterHour != u'\'' &&
      !clock.afterHour.isSpace()) {
    const char mark = FirstChar1252(QString(clock.afterHour));
    if (mark != '\0') s.TimeMark = mark;
  }
  s.AmText = To1252(locale.amText());
  s.PmText = To1252(locale.pmText());
  const bool twelveHour = clock.markerAt >= 0;
  const bool markerFirst = twelveHour && clock.hourAt >= 0 && clock.markerAt < clock.hourAt;
  BuildTimePatterns(clock.hourLength >= 2, twelveHour, markerFirst, s);

  auto name = [](const QString& text, std::string& setting) {
    std::string value = To1252(text);
    if (!value.empty()) setting = std::move(value);  // an empty name keeps its English fallback
  };
  for (int m = 1; m <= 12; ++m) {
    name(locale.standaloneMonthName(m, QLocale::ShortFormat), s.MonthAbbrevs[static_cast<std::size_t>(m - 1)]);
    name(locale.standaloneMonthName(m, QLocale::LongFormat), s.MonthNames[static_cast<std::size_t>(m - 1)]);
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday 1 .. Sunday 7
    name(locale.standaloneDayName(qtDay, QLocale::ShortFormat), s.DayAbbrevs[static_cast<std::size_t>(d)]);
    name(locale.standaloneDayName(qtDay, QLocale::LongFormat), s.DayNames[static_cast<std::size_t>(d)]);
  }
}

// Appends `literal` (Windows-1252) so that our patterns write it as it is.
void AppendQuoted(std::string& out, const std::string& literal) {
  if (literal.empty()) return;
  if (literal.find('\'') == std::string::npos) {
    out += '\'';
    out += literal;
    out += '\'';
  } else if (literal.find('"') == std::string::npos) {
    out += '"';
    out += literal;
    out += '"';
  } else {
    for (char c : literal) {
      const char quote = c == '\'' ? '"' : '\'';
      out += quote;
      out += c;
      out += quote;
    }
  }
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

class QtPatternTranslator {
 public:
  std::string Run(const QString& p) {
    qsizetype i = 0;
    while (i < p.size()) {
      const QChar c = p[i];
      if (c == u'\'') {
        if (i + 1 < p.size() && p[i + 1] == u'\'') {
          quoted_ += '\'';
          i += 2;
          continue;
        }
        // Quoted text up to a lone quote; '' inside stands for one quote.
        ++i;
        QString text;
        while (i < p.size()) {
          if (p[i] == u'\'') {
            if (i + 1 < p.size() && p[i + 1] == u'\'') {
              text += u'\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          text += p[i++];
        }
        quoted_ += To1252(text);
        continue;
      }
      if (c == u'd' || c == u'M' || c == u'y') {
        qsizetype run = 0;
        while (i + run < p.size() && p[i + run] == c) ++run;
        i += run;
        EmitRun(static_cast<char>(c.unicode()), run);
        continue;
      }
      const char b = To1252(c.unicode());
      ++i;
      if (b == '\0') continue;
      if (IsAsciiLetter(b) || b == '"') {
        quoted_ += b;
      } else {
        Flush();
        out_ += b;
      }
    }
    Flush();
    return out_;
  }

 private:
  void Flush() {
    AppendQuoted(out_, quoted_);
    quoted_.clear();
  }

  // Our token, kept apart from a preceding run of the same letter.
  void EmitToken(char letter, qsizetype count) {
    Flush();
    if (!out_.empty() && Lower(out_.back()) == letter) out_ += "''";
    out_.append(static_cast<std::size_t>(count), letter);
  }

  void EmitRun(char qtLetter, qsizetype run) {
    while (run > 0) {
      if (qtLetter == 'y') {
        if (run >= 4) {
          EmitToken('y', 4);
          run -= 4;
        } else if (run >= 2) {
          EmitToken('y', 2);
          run -= 2;
        } else {
          quoted_ += 'y';  // a lone "y" is no token of Qt's
          run -= 1;
        }
      } else {
        const qsizetype n = run < 4 ? run : 4;
        EmitToken(qtLetter == 'M' ? 'm' : 'd', n);
        run -= n;
      }
    }
  }

  std::string out_;
  std::string quoted_;  // literal text waiting to be written in quotes
};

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

RegionalSettings ReadRegionalSettings(const LocaleNames& names) {
  RegionalSettings s;
  if (const std::optional<QLocale> numeric = OpenLocale(names.Numeric)) {
    s.DecimalMark = FirstChar1252(numeric->decimalPoint());
    s.GroupMark = FirstChar1252(numeric->groupSeparator());
  }
  if (const std::optional<QLocale> monetary = OpenLocale(names.Monetary)) ReadMoney(*monetary, s);
  if (const std::optional<QLocale> time = OpenLocale(names.Time)) ReadTime(*time, s);
  return s;
}

std::string DatePatternFromQt(std::string_view qtPattern) {
  return QtPatternTranslator().Run(QString::fromUtf8(qtPattern.data(), static_cast<qsizetype>(qtPattern.size())));
}

std::string ApplyCalendarRule(std::string_view pattern, int calendarType, bool cjkLanguage) {
  std::string out;
  out.reserve(pattern.size() + 8);
  if (calendarType >= 3 && calendarType <= 5) {
    std::size_t i = 0;
    auto at = [&](std::size_t k, char letter) { return k < pattern.size() && Lower(pattern[k]) == letter; };
    while (i < pattern.size()) {
      if (at(i, 'g') && at(i + 1, 'g')) {
        out += "ggg";
        i += 2;
      } else if (at(i, 'y') && at(i + 1, 'y') && at(i + 2, 'y') && at(i + 3, 'y')) {
        out += "eeee";
        i += 4;
      } else if (at(i, 'y') && at(i + 1, 'y')) {
        out += "ee";
        i += 2;
      } else if (at(i, 'y')) {
        out += 'e';
        i += 1;
      } else {
        out += pattern[i++];
      }
    }
  } else if (cjkLanguage) {
    for (char c : pattern) {
      if (c != 'g' && c != 'G') out += c;
    }
  } else {
    out.assign(pattern);
  }
  return out;
}

void BuildTimePatterns(bool leadingZero, bool twelveHour, bool markerFirst, RegionalSettings& settings) {
  const std::string hour = leadingZero ? "hh" : "h";
  const std::string begin = twelveHour && markerFirst ? "AMPM " : "";
  const std::string end = twelveHour && !markerFirst ? " AMPM" : "";
  settings.ShortTimePattern = begin + hour + ":mm" + end;
  settings.LongTimePattern = begin + hour + ":mm:ss" + end;
}
