#include "html/DocumentWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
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

namespace {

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
    std::filesystem::remove(path);
    SaveDocument(c.text, path);
    EXPECT_EQ(ReadFileBytes(path), c.file);
    std::string converted;
    ToCrLfText(c.text, converted);
    EXPECT_EQ(converted, c.file);
    EXPECT_EQ(IsCrLfText(c.text), c.text == c.file);
  }
}

TEST(SaveDocument, WritesTheProducersDocumentAsItIs) {
  TMemDataSet data;
  data.AddColumn("Code", ftString, 10);
  data.AddColumn("Memo", ftMemo);
  data.AppendRecord({TMemValue::Text("A1"), TMemValue::Text("x\ny\rz")});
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
  EXPECT_TRUE(IsCrLfText(document));

  TempDir dir;
  SaveDocument(document, dir.File("A.B.htm"));
  const std::string file = ReadFileBytes(dir.File("A.B.htm"));
  EXPECT_TRUE(file.ends_with("<TD>A1</TD><TD>x\r\ny\r\nz</TD></TR>\r\n</Table>\r\n</body>\r\n</html>\r\n")) << file;
  EXPECT_EQ(file, document);
}

// The file must not exist: whatever has its name, also a link to a file
// elsewhere or to nowhere, fails the save and stays as it was.
TEST(SaveDocument, AnythingOfTheNameIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.File("PARTS.htm");
  const std::string elsewhere = dir.File("elsewhere.txt");
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> verify;
    const char* cause;
  } cases[] = {
      {"file", [&] { WriteFileBytes(path, "kept\r\n"); }, [&] { EXPECT_EQ(ReadFileBytes(path), "kept\r\n"); },
       "File exists"},
      {"link to a file",
       [&] {
         WriteFileBytes(elsewhere, "theirs");
         std::filesystem::create_symlink(elsewhere, path);
       },
       [&] { EXPECT_EQ(ReadFileBytes(elsewhere), "theirs"); }, "File exists (a symbolic link)"},
      {"link to nowhere", [&] { std::filesystem::create_symlink(elsewhere, path); },
       [&] { EXPECT_FALSE(std::filesystem::exists(elsewhere)); }, "File exists (a symbolic link)"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       [&] { EXPECT_TRUE(std::filesystem::is_fifo(path)); }, "File exists (a named pipe)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_EQ(FailureOf<EFCreateError>("new text", path), "Cannot create file " + path + "\n" + c.cause);
    c.verify();
    std::filesystem::remove(path);
    std::filesystem::remove(elsewhere);
  }
}

TEST(SaveDocument, NewFileHasMode0666LessTheUmask) {
  TempDir dir;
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

// A full disk: the file size limit lets the first bytes through, also in the
// middle of a block or of a write. Runs in a child, so the limit holds for
// nothing else; works as root too.
TEST(SaveDocument, ShortWriteFailsAndKeepsWhatWasWritten) {
  const std::string text = "0123456789abcdefghij\r\n";
  const std::string big = std::string(1000, 'h') + std::string(3 << 20, 'm') + "\r\n";
  struct Case {
    const char* name;
    rlim_t limit;
    std::function<void(const std::string& path)> save;
    std::string kept;
    const char* cause;  // the message's last line
  } cases[] = {
      {"text", 10, [&](const std::string& path) { SaveDocument(text, path); }, "0123456789",
       "File too large; 10 bytes were written"},
      {"blocks of four", 10,
       [&](const std::string& path) {
         TBlockDocument document(4);
         for (const char c : text) document.Append(std::string(1, c));
         SaveDocument(document, TDestinationFolder(path.substr(0, path.rfind('/') + 1)), "PARTS.htm");
       },
       "0123456789", "File too large; 10 bytes were written"},
      {"a piece of its own larger than a write", 3 << 19,
       [&](const std::string& path) {
         TBlockDocument document;
         document.Append(big.substr(0, 1000));
         document.Append(big.substr(1000));
         SaveDocument(document, TDestinationFolder(path.substr(0, path.rfind('/') + 1)), "PARTS.htm");
       },
       big.substr(0, 3 << 19), "File too large; 1572864 bytes were written"},
      {"nothing at all", 0, [&](const std::string& path) { SaveDocument(text, path); }, "",
       "File too large; 0 bytes were written"},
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
        c.save(path);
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

// The document's blocks, pieces of their own larger than a write among them,
// reach the file whole and in order.
TEST(SaveDocument, BlocksAreWrittenInOrder) {
  TBlockDocument document(64);
  std::string expected;
  for (const std::size_t size : {std::size_t{10}, std::size_t{60}, std::size_t{3} << 20, std::size_t{5}}) {
    const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    document.Append(piece);
    expected += piece;
  }
  TempDir dir;
  SaveDocument(document, TDestinationFolder(dir.path().string() + "/"), "D.htm");
  EXPECT_TRUE(ReadFileBytes(dir.File("D.htm")) == expected);
}

}  // namespace
