// The application's rules that need no window: title, period, placement,
// table filter, last extension, texts between code pages, memo binding.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/ExportCommand.h"
#include "app/MemoText.h"
#include "app/Windows1252.h"
#include "app/Zerv2HTMFrm.h"
#include "html/DocumentWriter.h"
#include "support/MemDataSet.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

// Checks free functions against lists of inputs and exact expected results, mostly comparing raw
// bytes. The loops name the running case through SCOPED_TRACE and use EXPECT, so one failing case
// does not hide those after it. The document search works on real entries in a temporary folder,
// the core dump rule in a forked child. The memo tests open an in-memory data set first and bind
// afterwards, because the handlers sit on fields that Open creates.
TEST(ApplicationTitle, FromProgramFileName) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/bin/Zerv2HTM", "Zerv2htm"},
      {"/opt/zerv/ZERV2HTM.EXE", "Zerv2htm"},
      {"Zerv2HTM.exe", "Zerv2htm"},
      {"/x/zerv2htm.exe", "zerv2htm"},
      {"/x/zerv.tool.exe", "zerv"},
      {"/x.y/Prog", "Prog"},  // a point in a folder name plays no part
      {"/x/.hidden", ""},
      {"/x/\xC4" "BC", "\xC4" "bc"},  // only ASCII letters change case
  };
  // The name is cut at its first point, so "zerv.tool.exe" gives "zerv". The first character stays
  // as it is and the rest go to lower case: "ZERV2HTM.EXE" gives "Zerv2htm", but "zerv2htm.exe"
  // keeps its small z.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ApplicationTitleFromPath(c.path), c.title);
  }
}

// In a child process, so that this one keeps its own settings (the leak
// checker of the sanitized build stops the process's threads through ptrace).
TEST(ForbidCoreDumps, NotDumpableAndNoCoreFile) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    rlimit limit{};
    // ForbidCoreDumps must run first; && then reads back what it set. The hard limit must be 0
    // too, since a process may raise its soft limit up to the hard one.
    const bool ok = ForbidCoreDumps() && prctl(PR_GET_DUMPABLE) == 0 && getrlimit(RLIMIT_CORE, &limit) == 0 &&
                    limit.rlim_cur == 0 && limit.rlim_max == 0;
    // _exit skips the exit handlers and stream flushing copied from the parent. The verdict
    // travels in the exit code because a failed expectation recorded in the child would never
    // reach the parent's test result.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WIFEXITED comes first: the exit code has a meaning only if the child ended by itself and not
  // by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(ErrorBoxText, PeriodRule) {
  struct Case {
    const char* message;
    const char* text;
  } cases[] = {
      {"Cannot create file /x/Orders.htm", "Cannot create file /x/Orders.htm."},
      {"Record 12", "Record 12."},
      {"Done.", "Done."},
      {"See (x)", "See (x)"},
      {"Stop!", "Stop!"},
      {"a,", "a,"},
      {"trailing ", "trailing "},
      {"", ""},
      {"slash/", "slash/."},  // 0x2F is above 0x2E
      {"minus-", "minus-"},   // 0x2D is below it
      {"caf\xE9", "caf\xE9."},  // bytes from 0x80 up count as unsigned
  };
  // The last byte decides: above 0x2E a period is added, otherwise the text stays. The '2' of
  // "Record 12" is 0x32 and gets one, ')' is 0x29 and does not. Read as signed, 0xE9 would be -23
  // and lose its period.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(c.message), c.text);
  }
}

TEST(Placement, CentredAndClampedEachCoordinateByItself) {
  struct Case {
    QRect screen;
    QPoint expected;
  } cases[] = {
      {QRect(0, 0, 1024, 768), QPoint(120, 114)},
      {QRect(0, 0, 1920, 1080), QPoint(568, 270)},
      {QRect(0, 0, 784, 541), QPoint(0, 0)},    // (1/2) in integer division
      {QRect(0, 0, 1024, 500), QPoint(120, 0)}, // only too low: still centred across
      {QRect(0, 0, 640, 768), QPoint(0, 114)},  // only too narrow
      {QRect(0, 0, 640, 480), QPoint(0, 0)},
      {QRect(1920, 0, 1024, 768), QPoint(2040, 114)},  // a primary screen not at the origin
  };
  // On 1024x768 the spare room is 241 by 228, halved to 120 and 114. A width of 640 leaves -143,
  // so x becomes 0 while y keeps its own result. The screen's origin is added: 1920 + 120 = 2040.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width());
    EXPECT_EQ(CentredWindowPosition(c.screen, QSize(783, 540)), c.expected);
  }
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
  // The excluded names match whole, extension included and in either case, so "address.dbx" and
  // "my_address.db" stay. A leading '~' or '`' also excludes a table, a leading '_' does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(IsExcludedTable(c.entry), c.excluded);
  }
}

TEST(TableFilter, KeepsOrderAndDuplicates) {
  std::vector<std::string> list = {"B.DB", "address.db", "A.DB", "~x.DB", "B.DB", "version.DB"};
  // Filters the list in place. Both "B.DB" entries survive in their old positions, so the result
  // is neither sorted nor made unique.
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
  // Here the cut is at the last point, unlike the application title: "Sales.2004.DB" keeps
  // ".2004". A point followed by a slash belongs to a folder, so "dir.d/name" stays whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(DocumentTitle(c.entry), c.title);
  }
}

TEST(DestinationFolder, OneDelimiter) {
  EXPECT_EQ(DestinationFolder("/tmp/out"), "/tmp/out/");
  EXPECT_EQ(DestinationFolder("/tmp/out/"), "/tmp/out/");
  // The root already ends in the delimiter and must not become "//".
  EXPECT_EQ(DestinationFolder("/"), "/");
}

TEST(DocumentSearch, FilesCountFoldersDoNot) {
  TempDir dir;
  // A folder whose name would match, to show that the kind of entry counts as well as its name.
  fs::create_directory(dir.path() / "old.htm");
  WriteFileBytes(dir.File("page.HTML"), "");
  WriteFileBytes(dir.File("a.htm.bak"), "");
  // Only one entry qualifies, so the answer does not depend on the order in which the folder is
  // listed. The extension matches in either case, and "a.htm.bak" fails because its last extension
  // is another.
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder(dir.path().string() + "/")), std::optional<std::string>("page.HTML"));
  // A folder that does not exist gives no entry instead of an exception.
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder((dir.path() / "missing/").string())), std::nullopt);
}

TEST(DocumentSearch, DanglingLinkCountsLinkToFolderDoesNot) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "sub.htm");
  // Checked before the broken link exists, so that the link to a folder is the only candidate.
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder(dir.path().string() + "/")), std::nullopt);
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "broken.html");
  EXPECT_EQ(FindDocumentEntry(TDestinationFolder(dir.path().string() + "/")),
            std::optional<std::string>("broken.html"));
}

TEST(Windows1252, TitleFromUtf8FileName) {
  struct Case {
    const char* utf8;
    const char* expected;
  } cases[] = {
      {"ORDERS", "ORDERS"},
      {"B\xC3\xBC" "cher", "B\xFC" "cher"},             // ü
      {"\xE2\x82\xAC" "uro", "\x80" "uro"},             // € sits in 0x80..0x9F
      {"\xC5\xA0\xC5\xBD\xC5\xB8", "\x8A\x8E\x9F"},     // Š Ž Ÿ
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},       // curly quotes
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},               // no Windows-1252 form
      {"\xF0\x9F\x98\x80", "?"},                        // a four-byte sequence
      {"\xC2\xA0", "\xA0"},                             // no-break space
      {"\xC2\x81", "\x81"},                             // an unassigned byte's own code point
      {"\xC2\x80", "?"},                                // a C1 control with no form
      {"B\xFC" "cher", "B\xFC" "cher"},                 // not UTF-8: bytes kept
      {"\xC3", "\xC3"},                                 // a cut sequence: kept
      {"\xC0\xAF", "\xC0\xAF"},                         // an overlong form: kept
      {"\xED\xA0\x80", "\xED\xA0\x80"},                 // a surrogate: kept
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},         // above U+10FFFF: kept
  };
  // C3 BC decodes to U+00FC and becomes the single byte FC; E2 82 AC is U+20AC and becomes 80. A
  // character without a form costs one "?" however many bytes it had. In the malformed cases the
  // input comes back unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.expected);
  }
}

TEST(Windows1252, TypedTextForTheEngine) {
  struct Case {
    const char* utf8;
    const char* expected;
  } cases[] = {
      {"secret", "secret"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},           // every character has a byte
      {"Caf\xC3\xA9 \xE4\xB8\xAD", "Caf\xC3\xA9 \xE4\xB8\xAD"},  // one has none: the UTF-8 as typed
      {"B\xFC" "cher", "B\xFC" "cher"},                         // not UTF-8: bytes kept
  };
  // All or nothing, unlike Utf8ToWindows1252: a single character without a byte leaves even the é
  // in its two UTF-8 bytes, so nothing typed turns into "?".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToEngineText(c.utf8), c.expected);
  }
}

TEST(Windows1252, DecodingTable) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {
      {0x41, u'A'},      {0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090},    {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
      {0xFF, 0x00FF},
  };
  // Only 0x80 to 0x9F needs a table. The bytes unassigned there, such as 0x81, map to their own
  // value, as do those below and above the range.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(Windows1252ToUnicode(c.byte), c.unicode);
  }
  EXPECT_EQ(Windows1252ToQString("caf\xE9 \x80"), QString::fromUtf8("café €"));
}

TEST(Windows1252, DisplayTextReadsUtf8PathsAndWindows1252Bytes) {
  EXPECT_EQ(DisplayTextToQString("Cannot create file /home/B\xC3\xBC" "cher/A.htm"),
            QString::fromUtf8("Cannot create file /home/Bücher/A.htm"));
  // 0xFC cannot occur in UTF-8, so this text is read as Windows-1252, where 0x80 is the euro sign.
  EXPECT_EQ(DisplayTextToQString("Wert \xFC" "ber \x80"), QString::fromUtf8("Wert über €"));
}

namespace {

// Add columns in this order: the test below reads the two plain memos by index, 1 and 4. Returning
// the data set lets the caller chain AppendRecord.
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
    // Formatted memos, graphics and blobs must stay without a handler, though they are blob-like
    // too.
    const bool memo = field.FieldName() == "Note" || field.FieldName() == "Remark";
    EXPECT_EQ(field.OnGetText != nullptr, memo);
    if (memo) {
      EXPECT_EQ(field.OnGetText, &TFieldGetTextEventHost::GetMemoText);
    }
  }
  // A stale value shows that the handler replaces the text, and for a null memo empties it,
  // instead of leaving what the caller passed.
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
  // Without this first binding, the null handler checked after reopening would prove nothing.
  BindMemoText(data);
  data.Close();
  data.Open();
  EXPECT_EQ(data.Fields(0).OnGetText, nullptr);  // new fields, no handler until bound again
}
