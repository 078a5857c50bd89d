// The I/O floor of an export: read the table's files whole, then write a file
// of the document's size. Warm page cache, no fsync: what any exporter must
// at least spend on the same bytes.
//
//   zerv_bench_iofloor OUT BYTES IN...
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& path) {
  std::fprintf(stderr, "zerv_bench_iofloor: %s: %s\n", path.c_str(), std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zerv_bench_iofloor OUT BYTES IN...\n");
    return 2;
  }
  const std::string outPath = argv[1];
  const unsigned long long bytes = std::strtoull(argv[2], nullptr, 10);

  std::vector<char> chunk(kChunk);
  volatile unsigned char sink = 0;  // keeps the reads from being optimised away
  for (int i = 3; i < argc; ++i) {
    int fd = ::open(argv[i], O_RDONLY);
    if (fd < 0) Fail(argv[i]);
    for (;;) {
      ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0) Fail(argv[i]);
      if (n == 0) break;
      sink = static_cast<unsigned char>(sink + static_cast<unsigned char>(chunk[static_cast<std::size_t>(n) - 1]));
    }
    ::close(fd);
  }

  std::memset(chunk.data(), 'x', chunk.size());
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) Fail(outPath);
  for (unsigned long long left = bytes; left > 0;) {
    std::size_t n = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
    ssize_t w = ::write(out, chunk.data(), n);
    if (w <= 0) Fail(outPath);
    left -= static_cast<unsigned long long>(w);
  }
  if (::close(out) != 0) Fail(outPath);
  return 0;
}
