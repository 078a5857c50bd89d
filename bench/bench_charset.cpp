// The conversion of table text into the document's charset, the one step of
// every string and memo cell that the charset changes: UTF-8 against
// Windows-1252, on ASCII text (as in the tables of bench/run), Latin text
// (code pages 1252 and 850), Cyrillic text (866, 1251) and Chinese text (936). "cell": 256 values of 32 bytes into one
// reused string, as the reader converts the cells of a table; "memo": one
// text of 4 KiB, whole or in pieces of 512 bytes as a memo is read.
//
//   zerv_bench_charset [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
//
// Prints Google Benchmark's table; bytes_per_second counts the table's bytes.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/text/Codepage.h"

namespace {

// The text for the cells is one block of kCells * kCellBytes = 8192 bytes plus a spare cell.
constexpr std::size_t kCellBytes = 32;
constexpr std::size_t kCells = 256;
constexpr std::size_t kMemoBytes = 4096;
// Must divide kMemoBytes, here into 8 pieces: the loop in Memo passes a full kPieceBytes each
// time, so a remainder would read past the text.
constexpr std::size_t kPieceBytes = 512;

// The code page serves twice, as the iconv target that makes the input and as the key of the table
// under test, so both must know it.
struct Sample {
  const char* name;
  int codePage;
  const char* utf8;
};

// Each text must be non-empty and every character must exist in its code page, else TableText
// cannot fill its block or ends the program. The same words under two code pages give different
// bytes for the same characters.
const Sample kSamples[] = {
    {"ascii", 1252, "Customer 4711 harbor order parcel 2291 invoice north river garden copper "},
    {"latin", 1252, "Gr\u00FC\u00DFe aus K\u00F6ln: M\u00FCller & S\u00F6hne, Hauptstra\u00DFe 12. "
                    "Le caf\u00E9 cr\u00E8me \u00E0 l'h\u00F4tel, \u00E9l\u00E8ve fran\u00E7ais. "},
    {"latin", 850, "Gr\u00FC\u00DFe aus K\u00F6ln: M\u00FCller & S\u00F6hne, Hauptstra\u00DFe 12. "
                   "Le caf\u00E9 cr\u00E8me \u00E0 l'h\u00F4tel, \u00E9l\u00E8ve fran\u00E7ais. "},
    {"cyrillic", 866, "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
                      "\u043C\u044F\u0433\u043A\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A"
                      "\u0438\u0445 \u0431\u0443\u043B\u043E\u043A, \u0434\u0430 \u0432\u044B\u043F\u0435\u0439 "
                      "\u0447\u0430\u044E. \u0410\u043F\u0442\u0435\u043A\u0430 \u2116 12. "},
    {"cyrillic", 1251, "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
                       "\u043C\u044F\u0433\u043A\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A"
                       "\u0438\u0445 \u0431\u0443\u043B\u043E\u043A, \u0434\u0430 \u0432\u044B\u043F\u0435\u0439 "
                       "\u0447\u0430\u044E. \u0410\u043F\u0442\u0435\u043A\u0430 \u2116 12. "},
    {"chinese", 936, "\u5317\u4EAC\u5E02\u671D\u9633\u533A Beijing 100020, \u7535\u8BDD 010-12345678\u3002"
                     "\u4E2D\u6587\u6587\u672C\u3002"},
};

// `count` bytes of the sample in its code page, repeated.
std::string TableText(const Sample& sample, std::size_t count) {
  // The name is built from the number, 850 giving "CP850".
  iconv_t cd = iconv_open(("CP" + std::to_string(sample.codePage)).c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "zerv_bench_charset: no iconv for code page %d\n", sample.codePage);
    std::exit(1);
  }
  const std::string in = sample.utf8;
  // The UTF-8 length is room enough, as no character here grows in its code page: "Grüße" shrinks
  // from 7 bytes to 5, a Chinese character from 3 to 2.
  std::string once(in.size(), '\0');
  // iconv takes a non-const pointer but only reads the input through it.
  char* inPtr = const_cast<char*>(in.data());
  char* outPtr = once.data();
  std::size_t inLeft = in.size(), outLeft = once.size();
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "zerv_bench_charset: the %s sample has no form in code page %d\n", sample.name,
                 sample.codePage);
    std::exit(1);
  }
  iconv_close(cd);
  // outLeft is the room not used, so this leaves just the converted bytes.
  once.resize(once.size() - outLeft);
  std::string text;
  while (text.size() < count) text += once;
  // Cuts the last repetition at the exact byte count, which in code page 936 can fall inside a
  // two-byte character.
  text.resize(count);
  return text;
}

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Table and text are made before the state loop, so their cost is not timed.
void Cells(benchmark::State& state, const Sample& sample, Charset charset) {
  const CodepageTable& table = CodepageTable::For(sample.codePage, charset);
  const std::string text = TableText(sample, kCellBytes * kCells + kCellBytes);
  std::string out;
  std::size_t lost = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCells; ++i) {
      // The start shifts by 0, 2, 4 or 6 bytes from cell to cell, so the cells are not all aligned
      // alike. The last one, i = 255, starts at 8160 + 6 = 8166 and ends at 8198, within the 8224
      // bytes that the spare cell allows.
      lost += table.Convert(Bytes(text) + i * kCellBytes + (i % 4) * 2, kCellBytes, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Using the sum keeps the compiler from dropping the results of the calls.
  benchmark::DoNotOptimize(lost);
  // Input bytes, 8192 an iteration, whatever the length of the output, so the rates of the two
  // charsets compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCells * kCellBytes));
}

void Memo(benchmark::State& state, const Sample& sample, Charset charset, bool pieces) {
  const CodepageTable& table = CodepageTable::For(sample.codePage, charset);
  const std::string text = TableText(sample, kMemoBytes);
  std::string out;
  std::size_t lost = 0;
  for (auto _ : state) {
    if (pieces) {
      out.clear();
      // One state spans the pieces of one memo and is made anew for each iteration, so nothing
      // carries over from the memo before.
      CodepageTable::PieceState piece;
      for (std::size_t at = 0; at < kMemoBytes; at += kPieceBytes) {
        lost += table.AppendPiece(Bytes(text) + at, kPieceBytes, piece, out);
      }
      // Belongs after the last piece and inside the timed loop, as ending the memo is part of its
      // cost.
      lost += table.FinishPieces(piece, out);
    } else {
      lost += table.Convert(Bytes(text), kMemoBytes, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  benchmark::DoNotOptimize(lost);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMemoBytes));
}

}  // namespace

int main(int argc, char** argv) {
  for (const Sample& sample : kSamples) {
    for (const Charset charset : {Charset::kWindows1252, Charset::kUtf8}) {
      // The code page is in the name because samples share names: "cell/latin/850/utf-8" beside
      // "cell/latin/1252/utf-8".
      const std::string name = std::string(sample.name) + "/" + std::to_string(sample.codePage) + "/" +
                               (charset == Charset::kUtf8 ? "utf-8" : "windows-1252");
      benchmark::RegisterBenchmark(("cell/" + name).c_str(), Cells, sample, charset);
      benchmark::RegisterBenchmark(("memo/" + name).c_str(), Memo, sample, charset, false);
      benchmark::RegisterBenchmark(("memo-pieces/" + name).c_str(), Memo, sample, charset, true);
    }
  }
  // Takes the library's own flags out of argv, so what is left over is an unknown argument and
  // ends the program with 2 before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  // The filter picks among the benchmarks registered by now, so registration has to come first.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
