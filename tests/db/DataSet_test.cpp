/*
 * Pins down how name masks match, what state and events a dataset goes through, and how an engine
 * error puts its text together. The dataset tests give a TMemDataSet its columns and records
 * before Open, hang lambdas on its events, and then check what Open, Next and Close leave behind.
 * Each test builds its own objects, so their order does not matter.
 */
#include "db/DataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/Wildcard.h"
#include "support/MemDataSet.h"

namespace {

// A star may stand for nothing, a question mark needs exactly one character. "x.db.db" matches
// "*.db" only if the star can reach past the first ".db".
TEST(Wildcard, MatchesWholeNamesWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"INDEX.HTM", "*.htm", true}, {"Page.Html", "*.html", true}, {".htm", "*.htm", true},
      {"a.html", "*.htm", false},   {"a.htm.bak", "*.htm", false}, {"orders.db", "*.DB", true},
      {"ab.db", "a?.DB", true},     {"a.db", "a?.DB", false},      {"x.db.db", "*.db", true},
      {"", "*", true},              {"", "?", false},              {"aaa", "*a*a*a*", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches);
  }
}

TEST(DataSet, OpenRunsAfterOpenThenAfterScrollAndNextMarksTheEnd) {
  TMemDataSet data;
  data.AddColumn("N", ftInteger);
  data.AppendRecord({TMemValue::Integer(1)});
  data.AppendRecord({TMemValue::Integer(2)});
  std::vector<std::string> events;
  data.AfterOpen = [&](TDataSet& d) { events.push_back("open " + std::to_string(d.FieldCount())); };
  data.AfterScroll = [&](TDataSet& d) { events.push_back("scroll " + std::to_string(d.RecNo())); };
  data.Open();
  EXPECT_FALSE(data.Eof());
  data.Next();
  data.Next();
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(static_cast<TIntegerField&>(data.Fields(0)).Value(), 2);  // the last record stays current
  // The second Next finds no third record: it sets Eof, stays on record 2 and still runs
  // AfterScroll, hence "scroll 2" twice.
  EXPECT_EQ(events, (std::vector<std::string>{"open 1", "scroll 1", "scroll 2", "scroll 2"}));
  data.Close();
  EXPECT_EQ(data.FieldCount(), 0);
}

TEST(DataSet, FailingAfterOpenLeavesTheDataSetClosed) {
  TMemDataSet data;
  data.AddColumn("N", ftInteger);
  data.AfterOpen = [](TDataSet&) { throw EDBEngineError("no"); };
  // The handler's exception reaches the caller of Open, and the fields already built are taken
  // down again.
  EXPECT_THROW(data.Open(), EDBEngineError);
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(data.FieldCount(), 0);
}

TEST(DataSet, EmptyDataSetIsAtItsEndAndRunsNoAfterScroll) {
  TMemDataSet data;
  data.AddColumn("N", ftInteger);
  data.AddColumn("Skipped", ftUnknown);
  data.AddColumn("name", ftString, 10);
  int scrolls = 0;
  data.AfterScroll = [&](TDataSet&) { ++scrolls; };
  data.Open();
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(scrolls, 0);
  // Three columns give two fields, as the ftUnknown one gets none. Field numbers start at 1 and
  // count the fields built, so "name" is 2 and not 3.
  ASSERT_EQ(data.FieldCount(), 2);
  EXPECT_EQ(data.FindField("NAME"), &data.Fields(1));
  EXPECT_EQ(data.Fields(1).FieldNo(), 2);
  EXPECT_EQ(data.Fields(1).DisplayLabel(), "name");
  EXPECT_THROW(data.FieldByName("Skipped"), EDBEngineError);
}

TEST(EDBEngineError, JoinsTextAndContextOnceAndFallsBackToTheCode) {
  // Empty and repeated lines are dropped, and the first occurrence keeps its place.
  EXPECT_STREQ(EDBEngineError("Corrupt", {"Table: /d/A.DB", "Corrupt", "Table: /d/A.DB"}).what(),
               "Corrupt\nTable: /d/A.DB");
  EXPECT_STREQ(EDBEngineError("", {"", "Table: /d/A.DB"}).what(), "Table: /d/A.DB");
  // With no text at all, the code of the error's kind.
  struct Case {
    TDBErrorKind kind;
    const char* message;
  } cases[] = {
      {TDBErrorKind::kGeneral, "Engine error $0000"},    {TDBErrorKind::kAliasUndefined, "Engine error $0201"},
      {TDBErrorKind::kAliasFolder, "Engine error $0202"}, {TDBErrorKind::kCancelled, "Engine error $0301"},
      {TDBErrorKind::kFileAccess, "Engine error $0401"},  {TDBErrorKind::kCorrupt, "Engine error $0501"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const EDBEngineError error(c.kind, "", {""});
    EXPECT_STREQ(error.what(), c.message);
    EXPECT_EQ(error.Kind(), c.kind);
  }
  EXPECT_STREQ(EDBEngineError("").what(), "Engine error $0000");
}

}  // namespace
