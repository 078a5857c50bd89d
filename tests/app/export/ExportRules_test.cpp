// The export's rules that need no window: table filter, last extension,
// destination folder, the document pre-check, the title's code page, the memo
// binding, and no core dump.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/CoreDumps.h"
#include "app/export/ExportCommand.h"
#include "app/export/MemoText.h"
#include "db/text/Codepage.h"
#include "db/text/Windows1252.h"
#include "html/DocumentWriter.h"
#include "support/MemDataSet.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

// In a child process, so that this one keeps its own settings (the leak
// checker of the sanitized build stops the process's threads through ptrace).
TEST(ForbidCoreDumps, NotDumpableAndNoCoreFile) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    rlimit limit{};
    const bool ok = ForbidCoreDumps() && prctl(PR_GET_DUMPABLE) == 0 && getrlimit(RLIMIT_CORE, &limit) == 0 &&
                    limit.rlim_cur == 0 && limit.rlim_max == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(TableFilter, ExcludedNames) {
  struct Case {
    const char* entry;
    bool excluded;
  } cases[] = {
      {"ADDRESS.DB", true},  {"address.db", true},   {"Version.DB", true}, {"~tmp.DB", true},
      {"`grave.DB", true},   {"_tmp.DB", false},     {"addresses.DB", false},
      {"my_address.db", false}, {"address.dbx", false}, {"ORDERS.DB", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(IsExcludedTable(c.entry), c.excluded);
  }
}

TEST(TableFilter, KeepsOrderAndDuplicates) {
  std::vector<std::string> list = {"B.DB", "address.db", "A.DB", "~x.DB", "B.DB", "version.DB"};
  FilterTableList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"B.DB", "A.DB", "B.DB"}));
}

TEST(LastExtension, DocumentTitle) {
  struct Case {
    const char* entry;
    const char* title;
  } cases[] = {
      {"ORDERS.DB", "ORDERS"}, {"Sales.2004.DB", "Sales.2004"}, {"README", "README"},
      {"A.B.DB", "A.B"},       {".DB", ""},                      {"x.", "x"},
      {"dir.d/name", "dir.d/name"}, {"c:x", "c:x"},              {"a:b.DB", "a:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(DocumentTitle(c.entry), c.title);
  }
}

TEST(DestinationFolder, OneDelimiter) {
  EXPECT_EQ(DestinationFolder("/tmp/out"), "/tmp/out/");
  EXPECT_EQ(DestinationFolder("/tmp/out/"), "/tmp/out/");
  EXPECT_EQ(DestinationFolder("/"), "/");
}

TEST(DocumentSearch, FilesCountFoldersDoNot) {
  TempDir dir;
  fs::create_directory(dir.path() / "old.htm");
  WriteFileBytes(dir.File("page.HTML"), "");
  WriteFileBytes(dir.File("a.htm.bak"), "");
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder(dir.path().string() + "/")), std::optional<std::string>("page.HTML"));
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder((dir.path() / "missing/").string())), std::nullopt);
}

TEST(DocumentSearch, DanglingLinkCountsLinkToFolderDoesNot) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "sub.htm");
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder(dir.path().string() + "/")), std::nullopt);
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "broken.html");
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder(dir.path().string() + "/")),
            std::optional<std::string>("broken.html"));
}

// The title comes from the file name: its UTF-8 characters in the documents'
// charset (in Windows-1252 '?', counted, for one without a byte there); other
// bytes are kept in Windows-1252 and read in the table's code page for UTF-8
// (1251 here).
TEST(DocumentTitle, TextOfTheFileNameInEitherCharset) {
  struct Case {
    const char* name;
    const char* windows1252;
    std::size_t lost;
    const char* utf8;
  } cases[] = {
      {"ORDERS", "ORDERS", 0, "ORDERS"},
      {"B\xC3\xBC" "cher", "B\xFC" "cher", 0, "B\xC3\xBC" "cher"},                 // ü
      {"\xE2\x82\xAC" "uro", "\x80" "uro", 0, "\xE2\x82\xAC" "uro"},                 // € sits in 0x80..0x9F
      {"\xC5\xA0\xC5\xBD\xC5\xB8", "\x8A\x8E\x9F", 0, "\xC5\xA0\xC5\xBD\xC5\xB8"},  // Š Ž Ÿ
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94", 0, "\xE2\x80\x9Cq\xE2\x80\x9D"},   // curly quotes
      {"\xE4\xB8\xAD\xE6\x96\x87", "??", 2, "\xE4\xB8\xAD\xE6\x96\x87"},             // no Windows-1252 form
      {"\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA", "????", 4, "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA"},
      {"\xF0\x9F\x98\x80", "?", 1, "\xF0\x9F\x98\x80"},                              // a four-byte sequence
      {"\xC2\xA0", "\xA0", 0, "\xC2\xA0"},                                           // no-break space
      {"\xC2\x81", "\x81", 0, "\xC2\x81"},  // an unassigned byte's own code point
      {"\xC2\x80", "?", 1, "\xC2\x80"},     // a C1 control with no form
      {"B\xFC" "cher", "B\xFC" "cher", 0, "B\xD1\x8C" "cher"},  // not UTF-8: a byte of the code page
      {"\xC1\xE0\xED\xEA", "\xC1\xE0\xED\xEA", 0, "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA"},  // a name in 1251
      {"\xC3", "\xC3", 0, "\xD0\x93"},                          // a cut sequence
      {"\xC0\xAF", "\xC0\xAF", 0, "\xD0\x90\xD0\x87"},          // an overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80", 0, "\xD0\xBD\xC2\xA0\xD0\x82"},           // a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", 0, "\xD1\x84\xD1\x92\xD0\x82\xD0\x82"},  // above U+10FFFF
      {"", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "old";
    EXPECT_EQ(ConvertFileName(c.name, CodepageTable::For(1251), text), c.lost);
    EXPECT_EQ(text, c.windows1252);
    EXPECT_EQ(Utf8ToWindows1252(c.name), c.windows1252);
    EXPECT_EQ(ConvertFileName(c.name, CodepageTable::For(1251, Charset::kUtf8), text), 0u);
    EXPECT_EQ(text, c.utf8);
  }
}

namespace {

TMemDataSet& MemoColumns(TMemDataSet& data) {
  data.AddColumn("Code", ftString, 10);
  data.AddColumn("Note", ftMemo, 1);
  data.AddColumn("Styled", ftFmtMemo, 1);
  data.AddColumn("Picture", ftGraphic, 1);
  data.AddColumn("Remark", ftMemo, 1);
  data.AddColumn("Data", ftBlob, 1);
  return data;
}

}  // namespace

TEST(MemoText, BindsEveryMemoFieldAndNoOther) {
  TMemDataSet data;
  MemoColumns(data).AppendRecord({TMemValue::Text("A1"), TMemValue::Text("line 1\r\nline 2"),
                                  TMemValue::Text("{\\rtf}"), TMemValue::NotNull(), TMemValue::Null(),
                                  TMemValue::NotNull()});
  data.Open();
  BindMemoText(data);
  for (int i = 0; i < data.FieldCount(); ++i) {
    TField& field = data.Fields(i);
    SCOPED_TRACE(field.FieldName());
    const bool memo = field.FieldName() == "Note" || field.FieldName() == "Remark";
    EXPECT_EQ(field.OnGetText != nullptr, memo);
    if (memo) {
      EXPECT_EQ(field.OnGetText, &TFieldGetTextEventHost::GetMemoText);
    }
  }
  std::string text = "stale";
  TFieldGetTextEventHost::GetMemoText(data.Fields(1), text, true);
  EXPECT_EQ(text, "line 1\r\nline 2");
  text = "stale";
  TFieldGetTextEventHost::GetMemoText(data.Fields(1), text, false);  // DisplayText is ignored
  EXPECT_EQ(text, "line 1\r\nline 2");
  text = "stale";
  TFieldGetTextEventHost::GetMemoText(data.Fields(4), text, true);  // a null memo
  EXPECT_EQ(text, "");
}

TEST(MemoText, TableWithoutMemoFieldsBindsNothing) {
  TMemDataSet data;
  data.AddColumn("Code", ftString, 10);
  data.AddColumn("Styled", ftFmtMemo, 1);
  data.Open();
  BindMemoText(data);
  EXPECT_EQ(data.Fields(0).OnGetText, nullptr);
  EXPECT_EQ(data.Fields(1).OnGetText, nullptr);
}

TEST(MemoText, BindingIsMadeAnewAtEveryOpen) {
  TMemDataSet data;
  data.AddColumn("Note", ftMemo, 1);
  data.Open();
  BindMemoText(data);
  data.Close();
  data.Open();
  EXPECT_EQ(data.Fields(0).OnGetText, nullptr);  // new fields, no handler until bound again
}
