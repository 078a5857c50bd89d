/*
 * Fills the number, money and time groups from Qt's locale data, each from its own locale name, so
 * one group can be absent while the others are read. Texts leave Qt as UTF-8 and are then
 * converted to the requested charset. Money layouts are recognised rather than looked up: two
 * sample amounts are formatted, reduced to shapes and matched against layout tables. Date patterns
 * are translated piece by piece, while the time pattern is only scanned for its clock flags and
 * mark.
 */
#include "html/QtLocaleReader.h"

#include <QLocale>
#include <QString>
#include <cstddef>
#include <optional>

#include "html/Formatting.h"
#include "html/LocaleText.h"

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The locale behind a name such as "de_DE.UTF-8" or "sr_RS@latin", or none
// when Qt has no data for it.
std::optional<QLocale> OpenLocale(const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return std::nullopt;
  QLocale locale(QString::fromStdString(base));
  // QLocale does not fail on an unknown name but falls back to the C locale, so that result is
  // read as no data and the caller leaves the group absent.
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
  // For "-1.234,50 €" the "-" is taken first, the "." before 2 is a group separator, the ","
  // before 5 starts the fraction, two decimals are counted, and blank and symbol complete "-* $".
  MoneyShape shape;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    // The symbol is tried before everything else, since it may hold characters that later branches
    // would claim. An empty symbol must be excluded: startsWith would match it at every position
    // and i would not advance.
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
          // A separator belongs to the number only when a digit follows, so punctuation after the
          // last digit ends the number.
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
      // A run of blanks becomes one, even across skipped marks, because the layout rows are
      // compared as exact strings.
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

MonetaryValues ReadMoney(const QLocale& locale, Charset charset) {
  MonetaryValues values;
  const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
  values.MoneySymbol = LocaleText(Utf8(symbol), charset);
  const QString decimalPoint = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  const MoneyShape positive = ShapeOf(locale.toCurrencyString(1234.5), symbol, decimalPoint, group);
  const MoneyShape negative = ShapeOf(locale.toCurrencyString(-1234.5), symbol, decimalPoint, group);
  values.MoneyDigits = positive.decimals;
  int pos = RowOf(positive.layout, kMoneyPositiveLayouts);
  if (pos < 0) {
    // Closest row: the symbol's side, and a blank if there is one.
    const std::size_t sym = positive.layout.find('$');
    const std::size_t num = positive.layout.find('*');
    const bool blank = positive.layout.find(' ') != std::string::npos;
    // A shape lacking the symbol or the number counts as symbol first. With the symbol last and a
    // blank, 1 + 2 gives row 3, "* $".
    pos = (sym != std::string::npos && num != std::string::npos && sym > num) ? 1 : 0;
    if (blank) pos += 2;
  }
  values.MoneyPositiveLayout = pos;
  int neg = RowOf(negative.layout, kMoneyNegativeLayouts);
  if (neg < 0) {
    constexpr int kMinusFirst[] = {1, 5, 9, 8};  // "-$*", "-*$", "-$ *", "-* $"
    // The positive row, 0 to 3, indexes the table, so the symbol's side and the blank carry over:
    // row 3 "* $" gives negative row 8 "-* $".
    neg = kMinusFirst[pos];
  }
  values.MoneyNegativeLayout = neg;
  return values;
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
  // For "h:mm AP" the result is hourAt 0, hourLength 1, afterHour ':' and markerAt 5. Only the
  // first hour run and the first marker count.
  qsizetype i = 0;
  while (i < format.size()) {
    const QChar c = format[i];
    if (c == u'\'') {
      const qsizetype close = format.indexOf(u'\'', i + 1);
      // Quoted text is skipped so that its letters are not taken for fields, as the quoted h in
      // "HH 'h' mm"; an unclosed quote runs to the end.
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

// The separator that follows the first field of a date pattern; absent when
// a quote, a letter or the end follows it.
std::optional<TMark> DateSeparatorOf(const QString& format, Charset charset) {
  qsizetype i = 0;
  while (i < format.size() && !format[i].isLetter()) ++i;
  while (i < format.size() && format[i].isLetter()) ++i;
  while (i < format.size() && format[i].category() == QChar::Other_Format) ++i;
  // In "dd.MM.yyyy" the scan stops at the first "."; in "yyyy年M月" the signs are letters too, so it
  // runs to the end and no mark is found.
  if (i >= format.size() || format[i] == u'\'' || format[i].isLetter()) return std::nullopt;
  const std::optional<TMark> mark = LocaleMark(Utf8(format.mid(i, 1)), charset);
  // An empty mark would write nothing between the date fields, so it is turned into an absent one.
  if (mark == TMark()) return std::nullopt;
  return mark;
}

std::string QtDatePattern(const QString& format, const std::string& localeName, Charset charset) {
  return ApplyCalendarRule(DatePatternFromQt(Utf8(format), charset), kGregorianCalendar, IsCjkLanguage(localeName));
}

TimeValues ReadTime(const QLocale& locale, const std::string& localeName, Charset charset) {
  TimeValues values;
  const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
  values.DateMark = DateSeparatorOf(shortDate, charset);
  values.ShortDatePattern = QtDatePattern(shortDate, localeName, charset);
  values.LongDatePattern = QtDatePattern(locale.dateFormat(QLocale::LongFormat), localeName, charset);

  const ClockShape clock = ClockOf(locale.timeFormat(QLocale::ShortFormat));
  if (clock.hourAt >= 0) {
    const QChar after = clock.afterHour;
    if (!after.isNull() && !after.isLetter() && after != u'\'' && !after.isSpace()) {
      const std::optional<TMark> mark = LocaleMark(Utf8(QString(after)), charset);
      if (mark != TMark()) values.TimeMark = mark;
    }
    const bool twelveHour = clock.markerAt >= 0;
    // markerAt is -1 without a marker and would compare as lying before the hour, hence the
    // twelveHour test in the last flag. "h:mm AP" gives no leading zero, 12-hour clock, marker
    // last.
    values.Clock = ClockFlags{clock.hourLength >= 2, twelveHour, twelveHour && clock.markerAt < clock.hourAt};
  }
  values.AmText = WritableLocaleText(Utf8(locale.amText()), charset);
  values.PmText = WritableLocaleText(Utf8(locale.pmText()), charset);

  for (int m = 1; m <= 12; ++m) {
    const std::size_t i = static_cast<std::size_t>(m - 1);
    values.MonthAbbrevs[i] = LocaleText(Utf8(locale.standaloneMonthName(m, QLocale::ShortFormat)), charset);
    values.MonthNames[i] = LocaleText(Utf8(locale.standaloneMonthName(m, QLocale::LongFormat)), charset);
  }
  for (std::size_t d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : static_cast<int>(d);  // Qt counts Monday 1 .. Sunday 7
    values.DayAbbrevs[d] = LocaleText(Utf8(locale.standaloneDayName(qtDay, QLocale::ShortFormat)), charset);
    values.DayNames[d] = LocaleText(Utf8(locale.standaloneDayName(qtDay, QLocale::LongFormat)), charset);
  }
  return values;
}

bool IsQtLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Run walks the pattern once and passes field tokens, literal text and separators to the writer,
// whose Finish gives the result. Output gathers in that member, so each pattern needs a new
// translator, as in DatePatternFromQt.
class QtPatternTranslator {
 public:
  explicit QtPatternTranslator(Charset charset) : charset_(charset) {}

  std::string Run(const QString& p) {
    qsizetype i = 0;
    while (i < p.size()) {
      const QChar c = p[i];
      if (c == u'\'') {
        // Two quotes outside quoted text are one literal quote. This is tested first, or the pair
        // would be read as an empty quoted text and lost.
        if (i + 1 < p.size() && p[i + 1] == u'\'') {
          out_.Literal("'");
          i += 2;
          continue;
        }
        // Quoted text up to a lone quote; '' inside stands for one quote.
        ++i;
        // Gathered whole before conversion, so that a surrogate pair is not split. Without a
        // closing quote the rest of the pattern is taken as text.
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
        out_.Literal(LocaleText(Utf8(text), charset_));
        continue;
      }
      if (c == u'd' || c == u'M' || c == u'y') {
        qsizetype run = 0;
        while (i + run < p.size() && p[i + run] == c) ++run;
        i += run;
        EmitRun(static_cast<char>(c.unicode()), run);
        continue;
      }
      // One character, a surrogate pair kept whole: letters and quotes of its
      // form are written as text, everything else as a separator.
      const qsizetype length = c.isHighSurrogate() && i + 1 < p.size() && p[i + 1].isLowSurrogate() ? 2 : 1;
      // The converted character may be several bytes, three for 年 in UTF-8. IsQtLetter knows ASCII
      // only, so such bytes reach the writer one by one as separators.
      for (const char b : LocaleText(Utf8(p.mid(i, length)), charset_)) {
        if (IsQtLetter(b) || b == '"' || b == '\'') {
          out_.Literal(std::string(1, b));
        } else {
          out_.Separator(b);
        }
      }
      i += length;
    }
    return out_.Finish();
  }

 private:
  // Cuts a run into the longest tokens that fit, taking at least one letter per pass: five y
  // become yyyy and a literal y, six become yyyy and yy, five M become mmmm and m.
  void EmitRun(char qtLetter, qsizetype run) {
    while (run > 0) {
      if (qtLetter == 'y') {
        if (run >= 4) {
          out_.Token('y', 4);
          run -= 4;
        } else if (run >= 2) {
          out_.Token('y', 2);
          run -= 2;
        } else {
          out_.Literal("y");  // a lone "y" is no token of Qt's
          run -= 1;
        }
      } else {
        const qsizetype n = run < 4 ? run : 4;
        out_.Token(qtLetter == 'M' ? 'm' : 'd', static_cast<std::size_t>(n));
        run -= n;
      }
    }
  }

  Charset charset_;
  PatternWriter out_;
};

}  // namespace

LocaleValues ReadQtLocaleValues(const LocaleNames& names, Charset charset) {
  LocaleValues values;
  if (const std::optional<QLocale> numeric = OpenLocale(names.Numeric)) {
    values.Numeric = NumericValues{LocaleMark(Utf8(numeric->decimalPoint()), charset),
                                   LocaleMark(Utf8(numeric->groupSeparator()), charset)};
  }
  if (const std::optional<QLocale> monetary = OpenLocale(names.Monetary)) {
    values.Monetary = ReadMoney(*monetary, charset);
  }
  if (const std::optional<QLocale> time = OpenLocale(names.Time)) values.Time = ReadTime(*time, names.Time, charset);
  return values;
}

std::string DatePatternFromQt(std::string_view qtPattern, Charset charset) {
  // The length is passed because a string_view need not end in a null byte.
  return QtPatternTranslator(charset).Run(
      QString::fromUtf8(qtPattern.data(), static_cast<qsizetype>(qtPattern.size())));
}
