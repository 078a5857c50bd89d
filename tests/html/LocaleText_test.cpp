#include <gtest/gtest.h>

#include <QChar>
#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "db/Windows1252.h"

namespace {

// Qt's normalisation is an independent reading of the Unicode data: every
// character that Windows-1252 lacks has the form Qt's NFKC gives it when all
// of that form is in the code page, and none otherwise.
TEST(LocaleCharWindows1252, CompatibilityFormsAgreeWithQtsNormalisation) {
  int checked = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (QChar::unicodeVersion(c) == QChar::Unicode_Unassigned || QChar::unicodeVersion(c) > QChar::Unicode_14_0) {
      continue;
    }
    std::string ours;
    const bool known = AppendLocaleCharWindows1252(c, ours);
    if (UnicodeToWindows1252(c) && (c < 0x80 || c > 0x9F)) continue;  // its own byte
    if ((c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x2212 || c == 0x2010 || c == 0x2011) {
      continue;  // rules of their own
    }
    if (QChar::category(c) == QChar::Other_Format) {
      EXPECT_TRUE(known && ours.empty()) << std::hex << static_cast<unsigned>(c);
      continue;
    }
    std::optional<std::string> expected;
    if (QChar::decompositionTag(c) != QChar::NoDecomposition) {
      const QString form = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
      std::string bytes;
      bool all = true;
      for (const char32_t f : form.toUcs4()) {
        const std::optional<unsigned char> b = f >= 0x80 && f <= 0x9F ? std::nullopt : UnicodeToWindows1252(f);
        if (!b) all = false;
        if (b) bytes.push_back(static_cast<char>(*b));
      }
      if (all && form != QString::fromUcs4(&c, 1)) expected = bytes;
      ++checked;
    }
    if (expected) {
      EXPECT_TRUE(known) << std::hex << static_cast<unsigned>(c);
      EXPECT_EQ(ours, *expected) << std::hex << static_cast<unsigned>(c);
    } else {
      EXPECT_FALSE(known) << std::hex << static_cast<unsigned>(c) << " gave " << ours;
    }
  }
  EXPECT_GT(checked, 5000);  // the decomposable characters were compared
}

}  // namespace
