// Cell texts of values that went through a real table: written by Debian's
// pxlib (an independent writer), opened by our engine through the alias
// UserData, and given the same literal texts as the in-memory cases of
// CellText_test for the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "db/Field.h"
#include "db/Session.h"
#include "db/Table.h"
#include "html/CellText.h"
#include "support/PxlibTables.h"
#include "support/TempDir.h"
#include "support/UsSettings.h"

namespace {

RegionalSettings Settings() { return UsSettings(); }

// 7 March 2024 is day 738952 (day 1 is 1 January of year 1).
constexpr long kMarch7 = 738952;
constexpr double kMarch7Ms = 738952.0 * 86400000.0;

void MemoText(TField& sender, std::string& text, bool) { static_cast<TMemoField&>(sender).GetValue(text); }

// One column of one type, a record per value.
struct Case {
  const char* name;
  PxColumn column;
  std::vector<std::pair<PxValue, const char*>> rows;
};

class CellTextEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string aliases = dir_.File("aliases.ini");
    WriteFileBytes(aliases, "[UserData]\nPATH=" + dir_.path().string() + "\n");
    setenv("ZERV2HTM_ALIASES", aliases.c_str(), 1);
    TSession::Default().Reset();
  }
  void TearDown() override {
    TSession::Default().Reset();
    unsetenv("ZERV2HTM_ALIASES");
  }

  // Writes the case's table through pxlib and reads every record's text back
  // through a TTable of the alias; `handler` is bound to the field first.
  std::vector<std::string> TextsThroughEngine(const Case& c, TFieldGetTextEvent handler = nullptr) {
    PxTable table;
    table.columns = {c.column};
    for (const auto& row : c.rows) table.rows.push_back({row.first});
    const std::string file = std::string(c.name) + ".DB";
    WritePxlibTable(dir_.File(file), table);
    TTable t;
    t.SetDatabaseName("UserData");
    t.SetTableName(file);
    t.Open();
    std::vector<std::string> texts;
    if (t.FieldCount() != 1) return texts;
    t.Fields(0).OnGetText = handler;
    const RegionalSettings settings = Settings();
    for (; !t.Eof(); t.Next()) texts.push_back(DisplayText(t.Fields(0), settings));
    t.Close();
    return texts;
  }

  static std::vector<std::string> Expected(const Case& c) {
    std::vector<std::string> texts;
    for (const auto& row : c.rows) texts.emplace_back(row.second);
    return texts;
  }

  TempDir dir_;
};

using V = PxValue;

TEST_F(CellTextEngine, EveryTypePxlibWrites) {
  const Case cases[] = {
      {"ALPHA", {"F", 'A', 20},
       {{V::Text("  padded  "), "  padded  "}, {V::Text("caf\xE9 & <b>"), "caf\xE9 & <b>"}, {V::Null(), ""}}},
      {"SHORT", {"F", 'S'},
       {{V::Integer(32767), "32767"}, {V::Integer(-32767), "-32767"}, {V::Integer(0), "0"}, {V::Null(), ""}}},
      {"LONG", {"F", 'I'},
       {{V::Integer(2147483647), "2147483647"}, {V::Integer(-2147483647), "-2147483647"},
        {V::Integer(1000000), "1000000"}, {V::Null(), ""}}},
      {"AUTOINC", {"F", '+'}, {{V::Integer(1), "1"}, {V::Integer(2147483647), "2147483647"}}},
      {"LOGICAL", {"F", 'L'}, {{V::Integer(1), "True"}, {V::Integer(0), "False"}, {V::Null(), ""}}},
      // No NaN: pxlib stores one as the bytes of a tiny positive number (80 07 FF .. FF).
      {"NUMBER", {"F", 'N'},
       {{V::Double(1.0 / 3), "0.333333333333333"}, {V::Double(1E15), "1E15"}, {V::Double(-2.5), "-2.5"},
        {V::Double(1234567.5), "1234567.5"}, {V::Double(std::numeric_limits<double>::infinity()), "INF"},
        {V::Null(), ""}}},
      {"MONEY", {"F", '$'},
       {{V::Double(1234.5), "$1,234.50"}, {V::Double(-0.006), "($0.01)"}, {V::Double(1E16), "1E16"},
        {V::Null(), ""}}},
      // pxlib keeps 17 decimal places, so every value is read with trailing zeros.
      {"BCD", {"F", '#', 4},
       {{V::Text("922337203685477.5807"), "922337203685477.5807"},
        {V::Text("922337203685477.5808"), "(Overflow)"},
        {V::Text("-922337203685477.5808"), "-922337203685477.5808"},
        {V::Text("12.5000"), "12.5"},
        {V::Text("-0.0001"), "-0.0001"},
        {V::Text("1.23455"), "1.2346"},
        {V::Text("1.23445"), "1.2344"},
        {V::Text("0.00005"), "0"},
        {V::Null(), ""}}},
      {"DATE", {"F", 'D'},
       {{V::Integer(kMarch7), "3/7/2024"}, {V::Integer(1), "1/1/0001"}, {V::Integer(730179), "2/29/2000"},
        {V::Integer(3652059), "12/31/9999"}, {V::Null(), ""}}},
      {"TIME", {"F", 'T'},
       {{V::Integer(0), "12:00:00 AM"}, {V::Integer(45296999), "12:34:56 PM"},
        {V::Integer(86399999), "11:59:59 PM"}, {V::Null(), ""}}},
      {"STAMP", {"F", '@'},
       {{V::Double(kMarch7Ms), "3/7/2024"},
        {V::Double(kMarch7Ms + 500), "3/7/2024"},
        {V::Double(kMarch7Ms + 1000), "3/7/2024 12:00:01 AM"},
        {V::Double(kMarch7Ms + 50709999), "3/7/2024 2:05:09 PM"},
        {V::Double(45296000), "0/0/0000 12:34:56 PM"},
        {V::Null(), ""}}},
      {"BYTES", {"F", 'Y', 4}, {{V::Text("\x01\x02\x03\x04"), "(BYTES)"}, {V::Null(), "(Bytes)"}}},
      // pxlib leaves a plain BLOb's descriptor blank, whatever it is given.
      {"BLOB", {"F", 'B', 10}, {{V::Null(), "(Blob)"}}},
      {"FMTMEMO", {"F", 'F', 20}, {{V::Text("{\\rtf1 x}"), "(FMTMEMO)"}, {V::Null(), "(FmtMemo)"}}},
      {"MEMO", {"F", 'M', 11}, {{V::Text("line 1\r\nline 2"), "(MEMO)"}, {V::Null(), "(Memo)"}}},  // no handler
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextsThroughEngine(c), Expected(c));
  }
}

TEST_F(CellTextEngine, MemoTextsThroughTheHandler) {
  std::string inBlock;
  for (int i = 1; i <= 40; ++i) inBlock += "Line " + std::to_string(i) + " of a memo in the .MB file\r\n";
  const Case memo = {"MEMOS",
                     {"F", 'M', 11},
                     {{V::Text("line 1\r\nline 2"), "line 1\r\nline 2"},
                      {V::Text("lf\nlone cr\r"), "lf\nlone cr\r"},  // the cell keeps them; the file makes CR LF
                      {V::Text(inBlock), inBlock.c_str()},
                      {V::Text("caf\xE9 <&>"), "caf\xE9 <&>"},
                      {V::Null(), ""}}};
  EXPECT_EQ(TextsThroughEngine(memo, MemoText), Expected(memo));
}

TEST_F(CellTextEngine, CodePage850TextsAreWindows1252) {
  PxTable table;
  table.codePage = 850;
  table.columns = {{"Name", 'A', 30}, {"Notes", 'M', 11}};
  // "Jürgen Weiß", "Ærø" and "Señor Núñez" in code page 850.
  table.rows = {{V::Text("J\x81rgen Wei\xE1"), V::Text("\x92r\x9B")}, {V::Text("Se\xA4or N\xA3\xA4" "ez"), V::Null()}};
  WritePxlibTable(dir_.File("CP850.DB"), table);
  TTable t;
  t.SetDatabaseName("UserData");
  t.SetTableName("CP850.DB");
  t.Open();
  ASSERT_EQ(t.FieldCount(), 2);
  t.Fields(1).OnGetText = MemoText;
  const RegionalSettings s = Settings();
  EXPECT_EQ(DisplayText(t.Fields(0), s), "J\xFCrgen Wei\xDF");
  EXPECT_EQ(DisplayText(t.Fields(1), s), "\xC6r\xF8");
  t.Next();
  EXPECT_EQ(DisplayText(t.Fields(0), s), "Se\xF1or N\xFA\xF1" "ez");
  EXPECT_EQ(DisplayText(t.Fields(1), s), "");
}

}  // namespace
