#include "html/DocumentWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "db/Exception.h"
#include "html/DocumentSink.h"
#include "html/DocumentTemplate.h"
#include "html/LineBreaks.h"
#include "html/TableProducer.h"
#include "support/MemDataSet.h"
#include "support/TempDir.h"
#include "support/TestFileSystem.h"

namespace {

// Catches only the type the caller names; any other exception escapes and fails the test, so the
// type is checked along with the message. A save that succeeds gives "no failure", which then
// differs from the expected text.
template <typename Error>
std::string FailureOf(const std::string& text, const std::string& path) {
  try {
    SaveDocument(text, path);
  } catch (const Error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(SaveDocument, EveryLineIsWrittenFollowedByCrLf) {
  // The NUL case passes its lengths, 6 and 9, because a string built from the bare literal would
  // end at the first NUL. Its one LF becomes CR LF and another CR LF closes the last line: 6 + 1 +
  // 2 = 9 bytes.
  struct Case {
    const char* name;
    std::string text;
    std::string file;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"lone CR", "a\rb\r", "a\r\nb\r\n"},
      {"lone LF", "a\nb\n", "a\r\nb\r\n"},
      {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"break at the very end", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"none at the end", "a\r\nb", "a\r\nb\r\n"},
      {"only a break", "\n", "\r\n"},
      {"empty lines kept", "\r\n\r\n", "\r\n\r\n"},
      {"empty text", "", ""},
      {"NUL and what follows it kept", std::string("a\0b\nc\0", 6), std::string("a\0b\r\nc\0\r\n", 9)},
      {"every other byte unchanged", "\x80\xff\t\x1a<&>\"", "\x80\xff\t\x1a<&>\"\r\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("out.htm");
    // The cases share one path and SaveDocument refuses a name that exists, so the file of the
    // case before has to go. In the first round there is nothing to remove, which is no error.
    std::filesystem::remove(path);
    SaveDocument(c.text, path);
    EXPECT_EQ(ReadFileBytes(path), c.file);
    std::string converted;
    ToCrLfText(c.text, converted);
    EXPECT_EQ(converted, c.file);
    // True exactly when converting would change nothing. "a\r\nb" therefore gives false though its
    // only break is CR LF, since its last line has no end; the empty text gives true.
    EXPECT_EQ(IsCrLfText(c.text), c.text == c.file);
  }
}

TEST(SaveDocument, WritesTheProducersDocumentAsItIs) {
  TMemDataSet data;
  data.AddColumn("Code", ftString, 10);
  data.AddColumn("Memo", ftMemo);
  data.AppendRecord({TMemValue::Text("A1"), TMemValue::Text("x\ny\rz")});
  // Has to be set before Open, which runs it. The handlers hand out the stored values, so the
  // memo's lone LF and CR reach the producer.
  data.AfterOpen = [](TDataSet& d) {
    d.Fields(0).OnGetText = [](TField& f, std::string& t, bool) { static_cast<TStringField&>(f).GetValue(t); };
    d.Fields(1).OnGetText = [](TField& f, std::string& t, bool) { static_cast<TMemoField&>(f).GetValue(t); };
  };
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  producer.SetHeader(DocumentHeader("A.B"));
  producer.SetFooter(kDocumentFooter);
  const std::string document = producer.DocumentText();
  // The producer has already turned the memo's breaks into CR LF, so saving has nothing left to
  // convert and the file must equal the document byte for byte.
  EXPECT_TRUE(IsCrLfText(document));

  TempDir dir;
  SaveDocument(document, dir.File("A.B.htm"));
  const std::string file = ReadFileBytes(dir.File("A.B.htm"));
  EXPECT_TRUE(file.ends_with("<TD>A1</TD><TD>x\r\ny\r\nz</TD></TR>\r\n</Table>\r\n</body>\r\n</html>\r\n")) << file;
  EXPECT_EQ(file, document);
}

// What may take a document's name: each made at `path`, and checked to be
// as it was made; `elsewhere` is where the links lead.
struct NameTaker {
  const char* name;
  bool needsLinks;  // FAT has no links or FIFOs
  std::function<void()> make;
  std::function<void()> verify;
  const char* cause;  // the second line of the failure
};
std::vector<NameTaker> NameTakers(const std::string& path, const std::string& elsewhere) {
  return {
      {"file", false, [=] { WriteFileBytes(path, "kept\r\n"); }, [=] { EXPECT_EQ(ReadFileBytes(path), "kept\r\n"); },
       "File exists"},
      {"folder", false, [=] { std::filesystem::create_directory(path); },
       [=] { EXPECT_TRUE(std::filesystem::is_directory(path)); }, "File exists (a folder)"},
      {"link to a file", true,
       [=] {
         WriteFileBytes(elsewhere, "theirs");
         std::filesystem::create_symlink(elsewhere, path);
       },
       [=] { EXPECT_EQ(ReadFileBytes(elsewhere), "theirs"); }, "File exists (a symbolic link)"},
      {"link to nowhere", true, [=] { std::filesystem::create_symlink(elsewhere, path); },
       [=] { EXPECT_FALSE(std::filesystem::exists(elsewhere)); }, "File exists (a symbolic link)"},
      {"FIFO", true, [=] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       [=] { EXPECT_TRUE(std::filesystem::is_fifo(path)); }, "File exists (a named pipe)"},
  };
}

// The file must not exist: whatever has its name, also a link to a file
// elsewhere or to nowhere, fails the save and stays as it was.
TEST(SaveDocument, AnythingOfTheNameIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.File("PARTS.htm");
  const std::string elsewhere = dir.File("elsewhere.txt");
  for (const NameTaker& c : NameTakers(path, elsewhere)) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_EQ(FailureOf<EFCreateError>("new text", path), "Cannot create file " + path + "\n" + c.cause);
    c.verify();
    std::filesystem::remove_all(path);
    std::filesystem::remove(elsewhere);
  }
}

TEST(SaveDocument, NewFileHasMode0666LessTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back right after the save. 0666 without
  // the bits of 027 leaves 0640.
  const mode_t old = ::umask(027);
  SaveDocument("a", dir.File("m.htm"));
  ::umask(old);
  struct stat info;
  ASSERT_EQ(::stat(dir.File("m.htm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The first line names the file, the second says why, in the system's words
// and, where something holds the name, what holds it.
TEST(SaveDocument, FileThatCannotBeCreatedNamesItsPathAndTheCause) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("PARTS.htm"));
  std::filesystem::create_directory(dir.File("PARTS.htm/inner"));
  WriteFileBytes(dir.File("plain"), "a file where a folder should be");
  const std::string longName = std::string(252, 'n') + ".htm";
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.File("PARTS.htm"), "Cannot create file " + dir.File("PARTS.htm") + "\nFile exists (a folder)"},
      {dir.File("gone/PARTS.htm"), "Cannot create file " + dir.File("gone/PARTS.htm") + "\nNo such file or directory"},
      {dir.File("plain/PARTS.htm"), "Cannot create file " + dir.File("plain/PARTS.htm") + "\nNot a directory"},
      {dir.File(longName), "Cannot create file " + dir.File(longName) + "\nFile name too long"},
      {dir.File("gone\n\x1B[2J/A.htm"), "Cannot create file " + dir.File("gone\\n\\033[2J/A.htm") +
                                               "\nNo such file or directory"},  // controls of the name escaped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FailureOf<EFCreateError>("text", c.path), c.message);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("PARTS.htm/inner")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));

  // On a folder that ignores letter case the open fails with EEXIST for a
  // name that only another one's letter case holds: the message names that one.
  WriteFileBytes(dir.File("ORDERS.htm"), "kept");
  const TDestinationFolder folder(dir.path().string() + "/");
  EXPECT_EQ(std::string(folder.CreateFailure("orders.htm", EEXIST).what()),
            "Cannot create file " + dir.File("orders.htm") +
                "\nFile exists: the folder ignores letter case and holds ORDERS.htm");
}

// A full disk: the file size limit lets the first bytes through. Runs in a
// child, so the limit holds for nothing else; works as root too.
TEST(SaveDocument, ShortWriteFailsAndKeepsWhatWasWritten) {
  const std::string text = "0123456789abcdefghij\r\n";
  struct Case {
    const char* name;
    rlim_t limit;
    std::string kept;
    const char* cause;  // the message's last line
  } cases[] = {
      {"text", 10, "0123456789", "File too large; 10 bytes were written"},
      {"nothing at all", 0, "", "File too large; 0 bytes were written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("PARTS.htm");
    const std::string expected = "Stream write error\nFile: " + path + "\n" + c.cause;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
      try {
        SaveDocument(text, path);
      } catch (const EWriteError& e) {
        ::_exit(std::string(e.what()) == expected ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other message, 2: other failure, 3: no limit, 4: no failure";
    EXPECT_TRUE(ReadFileBytes(path) == c.kept);
  }
}

// The two ways of saving a document, each on a folder that takes it: the
// streamed one on the test's own folder, memory's on FAT (no unnamed files).
class DocumentOutputTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    folder_ = dir_.path() / "out";
    std::filesystem::create_directory(folder_);
    if (!Streamed()) {
      fat_ = std::make_unique<TestFileSystem>(TestFileSystem::Fat(folder_, dir_.path() / "fat.img", 16 << 10));
      if (!fat_->Mounted()) GTEST_SKIP() << fat_->Why();
    }
    destination_ = std::make_unique<TDestinationFolder>(folder_.string() + "/");
  }
  void TearDown() override {
    destination_.reset();
    fat_.reset();
  }

  bool Streamed() const { return GetParam(); }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  std::vector<std::string> Names() const { return SortedFileNames(folder_); }

  // A document of a few MiB in pieces of every size: larger than a write, and
  // than a block, among them.
  static std::string Compose(TDocumentSink& sink) {
    std::string text;
    for (const std::size_t size : {std::size_t{10}, std::size_t{60}, std::size_t{3} << 20, std::size_t{5},
                                   std::size_t{1} << 20, std::size_t{700'000}}) {
      const std::string piece(size, static_cast<char>('a' + text.size() % 26));
      sink.Append(piece);
      text += piece;
    }
    return text;
  }

  TempDir dir_;
  std::filesystem::path folder_;
  std::unique_ptr<TestFileSystem> fat_;
  std::unique_ptr<TDestinationFolder> destination_;
  TBlockDocument memory_{64 << 10};
};

INSTANTIATE_TEST_SUITE_P(Ways, DocumentOutputTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Streamed" : "InMemory"; });

// Nothing is in the folder until the whole document is named; then its bytes
// are the text, in order.
TEST_P(DocumentOutputTest, DocumentIsNamedOnlyWhenWhole) {
  const mode_t old = ::umask(027);
  std::string text;
  {
    TDocumentOutput output(*destination_, "D.htm", memory_);
    EXPECT_EQ(output.Streamed(), Streamed());
    text = Compose(output.Sink());
    EXPECT_TRUE(Names().empty());
    output.Finish();
  }
  ::umask(old);
  EXPECT_EQ(Names(), (std::vector<std::string>{"D.htm"}));
  EXPECT_TRUE(ReadFileBytes(File("D.htm")) == text);
  if (Streamed()) {
    struct stat info {};
    ASSERT_EQ(::stat(File("D.htm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
  }
}

// A document dropped before it is whole leaves nothing.
TEST_P(DocumentOutputTest, DroppedDocumentLeavesNothing) {
  {
    TDocumentOutput output(*destination_, "D.htm", memory_);
    Compose(output.Sink());
  }
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(memory_.Size(), 0u);
}

// Whatever took the name meanwhile, also a link to a file elsewhere or to
// nowhere, fails the naming and stays as it was; nothing else is left.
TEST_P(DocumentOutputTest, NameTakenMeanwhileIsRefusedAndLeftAlone) {
  const std::string path = File("D.htm");
  const std::string elsewhere = dir_.File("elsewhere.txt");
  for (const NameTaker& c : NameTakers(path, elsewhere)) {
    SCOPED_TRACE(c.name);
    if (!Streamed() && c.needsLinks) continue;
    {
      TDocumentOutput output(*destination_, "D.htm", memory_);
      Compose(output.Sink());
      c.make();
      try {
        output.Finish();
        ADD_FAILURE() << "no failure";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(e.what(), "Cannot create file " + path + "\n" + c.cause);
      }
    }
    c.verify();
    EXPECT_EQ(Names(), (std::vector<std::string>{"D.htm"}));
    std::filesystem::remove_all(path);
    std::filesystem::remove(elsewhere);
  }
}

// A full disk (the file size limit lets 1.5 MiB through): "Stream write
// error"; the part written is given its name when it is to be kept, and
// nothing is left when it is not. In a child, so that the limit holds for
// nothing else.
TEST_P(DocumentOutputTest, ShortWriteKeepsThePartWrittenOnlyWhenAsked) {
  constexpr rlim_t kLimit = 3 << 19;
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "dropped");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {kLimit, kLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
      int result = 4;
      {
        TDocumentOutput output(*destination_, "D.htm", memory_);
        try {
          Compose(output.Sink());
          output.Finish();
        } catch (const EWriteError& e) {
          // The failure as the export gives it: the file, the cause, the bytes written.
          const std::string expected = "Stream write error\nFile: " + File("D.htm") + "\nFile too large; " +
                                       std::to_string(kLimit) + " bytes were written";
          result = output.WriteErrno() != EFBIG                            ? 5
                   : std::string(output.WriteFailed(true).what()) == expected ? 0
                                                                           : 1;
          if (keep) output.KeepPart();
        } catch (...) {
          result = 2;
        }
      }  // the output ends here, as it does in the export
      ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other message, 2: other failure, 3: no limit, 4: no failure, 5: errno";
    if (keep) {
      EXPECT_EQ(Names(), (std::vector<std::string>{"D.htm"}));
      const std::string kept = ReadFileBytes(File("D.htm"));
      EXPECT_EQ(kept.size(), kLimit);
      EXPECT_TRUE(kept == std::string(10, 'a') + std::string(60, 'k') + std::string(kLimit - 70, 's'));
      std::filesystem::remove(File("D.htm"));
    } else {
      EXPECT_TRUE(Names().empty());
    }
  }
}

}  // namespace
