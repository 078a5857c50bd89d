#include "html/DocumentWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "db/Exception.h"
#include "db/MemDataSet.h"
#include "html/DocumentTemplate.h"
#include "html/LineBreaks.h"
#include "html/TableProducer.h"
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

TEST(SaveDocument, ReplacesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("PARTS.htm");
  WriteFileBytes(path, std::string(1000, 'x'));
  SaveDocument("short\r\n", path);
  EXPECT_EQ(ReadFileBytes(path), "short\r\n");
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

TEST(SaveDocument, FileThatCannotBeCreatedNamesItsPath) {
  TempDir dir;
  const std::string folder = dir.File("PARTS.htm");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(dir.File("PARTS.htm/inner"));
  const std::string missing = dir.File("gone") + "/PARTS.htm";
  EXPECT_EQ(FailureOf<EFCreateError>("text", folder), "Cannot create file " + folder);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("PARTS.htm/inner")));
  EXPECT_EQ(FailureOf<EFCreateError>("text", missing), "Cannot create file " + missing);
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
}

TEST(SaveDocument, FileHeldByAnotherWriterStaysAsItWas) {
  TempDir dir;
  const std::string path = dir.File("PARTS.htm");
  WriteFileBytes(path, "kept\r\n");
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(FailureOf<EFCreateError>("new text", path), "Cannot create file " + path);
  EXPECT_EQ(ReadFileBytes(path), "kept\r\n");
  ::close(other);
  SaveDocument("new text", path);
  EXPECT_EQ(ReadFileBytes(path), "new text\r\n");
}

// A full disk: the file size limit lets the first 10 bytes through. Runs in a
// child, so the limit holds for nothing else; works as root too.
TEST(SaveDocument, ShortWriteFailsAndKeepsWhatWasWritten) {
  TempDir dir;
  const std::string path = dir.File("PARTS.htm");
  WriteFileBytes(path, std::string(50, 'o'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    try {
      SaveDocument("0123456789abcdefghij\r\n", path);
    } catch (const EWriteError& e) {
      ::_exit(std::string(e.what()) == "Stream write error" ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other message, 2: other failure, 3: no limit, 4: no failure";
  EXPECT_EQ(ReadFileBytes(path), "0123456789");
}

}  // namespace
