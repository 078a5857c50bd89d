// The tables of the benchmarks, written with our own test writer (streaming,
// so no table sits in memory). Contents are deterministic: every value is a
// function of the row number alone.
//
//   zerv_bench_gen DATA_DIR
//
// Makes, each only when its folder is missing (written under NAME.part, then
// renamed, so an interrupted run leaves nothing that looks complete):
//   orders1m/ORDERS.DB    1,000,000 rows x 10 fields (A30 I S $ N L D T @ A40)
//   orders100k/ORDERS.DB    100,000 rows, the same rows as the first 100,000 above
//   memo100k/MEMOS.DB, MEMOS.MB  100,000 rows; a memo of 200 to 4,000 bytes each
//   memo200m/BIG.DB, BIG.MB  3 rows; the first memo of 200,000,000 bytes
//   grow1m/GROW.DB        1,000,000 rows x 10 fields (A30 I S $ N L D T @ A40), written
//                         by Debian's pxlib, whose values grow longer row by row: the
//                         first rows are shorter than the average row
//   cyrillic300k/CYRILLIC.DB  300,000 rows of the orders' fields with Russian names and
//                         notes in code page 866, a letter a byte: each becomes "?" in a
//                         Windows-1252 document and two bytes in a UTF-8 one
// and, each only when missing, NAME.sqlite: a SQLite copy (table t) of the same
// rows from the same generator, for sqlite3's HTML output mode. Dates, times
// and timestamps go there as ISO texts, money and numbers as REAL, logicals as
// 0 or 1, blank values as NULL.
#include <iconv.h>
#include <sqlite3.h>

extern "C" {
#include <paradox.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "tools/pxwriter/ParadoxWriter.h"

namespace fs = std::filesystem;
using namespace pxwriter;

namespace {

// splitmix64: a good hash of the row number, so that rows need no shared state.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

const char* const kWords[] = {"order",  "parcel", "invoice", "north", "south",  "supply", "river",
                              "garden", "copper", "silver",  "lamp",  "harbor", "window", "timber",
                              "market", "engine", "valley",  "stone", "paper",  "orange"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// `text` converted by iconv from the code page `from` into `to`; fails on a
// character that has no form there.
std::string Converted(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("no converter from ") + from + " to " + to);
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  char* dst = out.data();
  std::size_t inLeft = text.size(), outLeft = out.size();
  const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || inLeft != 0) throw Error("\"" + text + "\" has no form in " + to);
  out.resize(out.size() - outLeft);
  return out;
}

// The same twenty words in Russian, in code page 866.
const std::vector<std::string>& CyrillicWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (const char* utf8 : {"заказ", "посылка", "счёт", "север", "юг", "поставка", "река", "сад", "медь",
                             "серебро", "лампа", "гавань", "окно", "лес", "рынок", "двигатель", "долина",
                             "камень", "бумага", "апельсин"}) {
      w.push_back(Converted(utf8, "UTF-8", "CP866"));
    }
    return w;
  }();
  return words;
}

// Words from the hash stream `h` until `length` bytes (never more than
// `length`), from kWords or, when `words` is given, from those.
std::string Words(std::uint64_t seed, std::size_t length, bool lineBreaks,
                  const std::vector<std::string>* words = nullptr) {
  std::string s;
  s.reserve(length);
  for (std::uint64_t k = 0; s.size() < length; ++k) {
    std::uint64_t h = Mix(seed * 131 + k);
    if (!s.empty()) s += (lineBreaks && h % 23 == 0) ? '\n' : ' ';
    s += words ? (*words)[h % words->size()] : std::string(kWords[h % kWordCount]);
    if (h % 7 == 0) s += std::to_string(h % 10000);
  }
  s.resize(length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

// One table: its fields, its name and its rows. Row(i, row) fills row i,
// its texts in the table's code page.
struct TableSpec {
  std::string name;
  std::vector<Field> fields;
  int blockSizeKiB;
  std::function<void(long, std::vector<Value>&)> Row;
  int codePage = 1252;
};

const std::int32_t kDay0 = DayNumber(2000, 1, 1);

TableSpec Orders() {
  return {"ORDERS",
          {{'A', 30, "Customer"}, {'I', 0, "OrderNo"}, {'S', 0, "Qty"}, {'$', 0, "Amount"},
           {'N', 0, "Weight"}, {'L', 0, "Paid"}, {'D', 0, "OrderDate"}, {'T', 0, "OrderTime"},
           {'@', 0, "Stamp"}, {'A', 40, "Note"}},
          16,
          [](long i, std::vector<Value>& row) {
            std::uint64_t h = Mix(static_cast<std::uint64_t>(i));
            std::int32_t day = kDay0 + static_cast<std::int32_t>(h % 9000);
            std::int32_t ms = static_cast<std::int32_t>((h >> 16) % 86400) * 1000;
            row[0] = Str("Customer " + std::to_string(h % 50000) + " " + kWords[(h >> 8) % kWordCount]);
            row[1] = Int(i + 1);
            row[2] = (h >> 20) % 50 == 0 ? Null() : Int(static_cast<std::int64_t>((h >> 24) % 2000) - 1000);
            row[3] = Dbl(static_cast<double>(static_cast<std::int64_t>((h >> 12) % 100000000) - 20000000) / 100.0);
            row[4] = (h >> 28) % 40 == 0 ? Null() : Dbl(static_cast<double>((h >> 32) % 1000000) / 1000.0 + 0.125);
            row[5] = Bool(((h >> 5) & 1) != 0);
            row[6] = Int(day);
            row[7] = Int(ms);
            row[8] = (h >> 40) % 30 == 0 ? Null() : Dbl(static_cast<double>(day) * 86400000.0 + ms);
            row[9] = (h >> 44) % 5 == 0 ? Null() : Str(Words(h, 10 + (h >> 48) % 31, false));
          }};
}

TableSpec Memos() {
  return {"MEMOS",
          {{'I', 0, "Id"}, {'A', 20, "Title"}, {'M', 20, "Body"}},
          4,
          [](long i, std::vector<Value>& row) {
            std::uint64_t h = Mix(static_cast<std::uint64_t>(i) + 0x5EED);
            row[0] = Int(i + 1);
            row[1] = Str(Words(h, 8 + h % 12, false));
            row[2] = h % 100 == 0 ? Null() : Str(Words(h >> 7, 200 + (h >> 20) % 3801, true));
          }};
}

// Three rows, the first with a memo of 200,000,000 bytes (words, line breaks
// and now and then "&", "<" or a quote, so that --escape has work), the others
// short: a memo far larger than the memory a document may take.
TableSpec BigMemo() {
  return {"BIG",
          {{'I', 0, "Id"}, {'M', 20, "Body"}},
          4,
          [](long i, std::vector<Value>& row) {
            row[0] = Int(i + 1);
            if (i != 0) {
              row[1] = Str(Words(static_cast<std::uint64_t>(i), 300, true));
              return;
            }
            std::string memo = Words(0xB16, 200'000'000, true);
            for (std::size_t at = 997; at < memo.size(); at += 7919) {
              if (memo[at] == ' ') memo[at] = "&<\">"[at % 4];
            }
            row[1] = Str(std::move(memo));
          }};
}

// The orders' fields with Russian texts in code page 866: the customer
// "Клиент 4711 река", the note of Russian words.
TableSpec CyrillicOrders() {
  static const std::string kCustomer = Converted("Клиент ", "UTF-8", "CP866");
  TableSpec cyrillic = Orders();
  cyrillic.name = "CYRILLIC";
  cyrillic.codePage = 866;
  cyrillic.Row = [orders = Orders().Row](long i, std::vector<Value>& row) {
    orders(i, row);
    std::uint64_t h = Mix(static_cast<std::uint64_t>(i));
    row[0] = Str(kCustomer + std::to_string(h % 50000) + " " + CyrillicWords()[(h >> 8) % kWordCount]);
    if (!std::holds_alternative<std::monostate>(row[9])) {
      row[9] = Str(Words(h, 10 + (h >> 48) % 31, false, &CyrillicWords()));
    }
  };
  return cyrillic;
}

// Orders whose texts grow with the row number: names, notes and amounts get
// longer from the first row to the last, so the first rows are shorter than
// the average one.
TableSpec GrowingOrders(long rows) {
  return {"GROW",
          {{'A', 30, "Customer"}, {'I', 0, "OrderNo"}, {'S', 0, "Qty"}, {'$', 0, "Amount"},
           {'N', 0, "Weight"}, {'L', 0, "Paid"}, {'D', 0, "OrderDate"}, {'T', 0, "OrderTime"},
           {'@', 0, "Stamp"}, {'A', 40, "Note"}},
          0,
          [rows](long i, std::vector<Value>& row) {
            std::uint64_t h = Mix(static_cast<std::uint64_t>(i) + 0x6A0);
            // 0 at the first row, near 1 at the last.
            const double grown = static_cast<double>(i) / static_cast<double>(rows);
            std::int32_t day = kDay0 + static_cast<std::int32_t>(h % 9000);
            std::int32_t ms = static_cast<std::int32_t>((h >> 16) % 86400) * 1000;
            row[0] = Str(Words(h, 8 + static_cast<std::size_t>(22 * grown), false));
            row[1] = Int(i + 1);
            row[2] = Int(static_cast<std::int64_t>((h >> 24) % 2000) - 1000);
            row[3] = Dbl(static_cast<double>((h >> 12) % 100) * (1.0 + 99999.0 * grown) / 100.0);
            row[4] = Dbl(static_cast<double>((h >> 32) % 1000000) / 1000.0 + 0.125);
            row[5] = Bool(((h >> 5) & 1) != 0);
            row[6] = Int(day);
            row[7] = Int(ms);
            row[8] = Dbl(static_cast<double>(day) * 86400000.0 + ms);
            row[9] = Str(Words(h >> 3, 5 + static_cast<std::size_t>(35 * grown), false));
          }};
}

void WriteTable(const TableSpec& table, const fs::path& dbPath, long rows) {
  Options options;
  options.tableName = table.name;
  options.blockSizeKiB = table.blockSizeKiB;
  options.codePage = table.codePage;
  auto writer = TableWriter::ToFiles(dbPath.string(), table.fields, options);
  std::vector<Value> row(table.fields.size());
  for (long i = 0; i < rows; ++i) {
    table.Row(i, row);
    writer->AddRow(row);
  }
  writer->Finish();
}

// ---- Tables written by Debian's pxlib ------------------------------------

char PxType(char letter) {
  switch (letter) {
    case 'A': return pxfAlpha;
    case 'I': return pxfLong;
    case 'S': return pxfShort;
    case '$': return pxfCurrency;
    case 'N': return pxfNumber;
    case 'L': return pxfLogical;
    case 'D': return pxfDate;
    case 'T': return pxfTime;
    case '@': return pxfTimestamp;
    default: throw Error(std::string("no pxlib type for field type ") + letter);
  }
}

int PxLength(const Field& f) {
  switch (f.type) {
    case 'A': return f.size;
    case 'S': return 2;
    case 'L': return 1;
    case '$':
    case 'N':
    case '@': return 8;
    default: return 4;
  }
}

void QuietPxlib(pxdoc_t*, int, const char*, void*) {}  // failures show in the return values

// The same table as WriteTable writes, by pxlib, one record at a time.
void WritePxlibTable(const TableSpec& table, const fs::path& dbPath, long rows) {
  PX_boot();
  pxdoc_t* doc = PX_new();
  doc->errorhandler = QuietPxlib;
  const int n = static_cast<int>(table.fields.size());
  // pxlib takes the field array and frees it with the document.
  auto* fields = static_cast<pxfield_t*>(calloc(static_cast<std::size_t>(n), sizeof(pxfield_t)));
  for (int f = 0; f < n; ++f) {
    fields[f].px_fname = strdup(table.fields[f].name.c_str());
    fields[f].px_ftype = PxType(table.fields[f].type);
    fields[f].px_flen = PxLength(table.fields[f]);
  }
  if (PX_create_file(doc, fields, n, dbPath.c_str(), pxfFileTypNonIndexDB) < 0) {
    PX_delete(doc);
    throw Error("pxlib cannot create " + dbPath.string());
  }
  std::vector<Value> row(table.fields.size());
  std::vector<pxval_t> values(table.fields.size());
  std::vector<pxval_t*> pointers(table.fields.size());
  for (long i = 0; i < rows; ++i) {
    table.Row(i, row);
    for (int f = 0; f < n; ++f) {
      pxval_t& v = values[static_cast<std::size_t>(f)];
      const Value& x = row[static_cast<std::size_t>(f)];
      v = pxval_t{};
      v.type = PxType(table.fields[f].type);
      v.isnull = std::holds_alternative<std::monostate>(x) ? 1 : 0;
      if (auto* number = std::get_if<std::int64_t>(&x)) v.value.lval = static_cast<long>(*number);
      if (auto* flag = std::get_if<bool>(&x)) v.value.lval = *flag ? 1 : 0;
      if (auto* real = std::get_if<double>(&x)) v.value.dval = *real;
      if (auto* text = std::get_if<std::string>(&x)) {
        v.value.str.val = const_cast<char*>(text->data());
        v.value.str.len = static_cast<int>(text->size());
      }
      pointers[static_cast<std::size_t>(f)] = &v;
    }
    if (PX_insert_record(doc, pointers.data()) < 0) {
      PX_close(doc);
      PX_delete(doc);
      throw Error("pxlib cannot insert record " + std::to_string(i + 1) + " into " + dbPath.string());
    }
  }
  PX_close(doc);
  PX_delete(doc);
}

// ---- The SQLite copy ------------------------------------------------------

// "YYYY-MM-DD" of a day number (1 = 0001-01-01).
std::string DateText(std::int64_t dayNumber) {
  std::int64_t z = dayNumber - 1 - 719162 + 719468;  // days since 0000-03-01
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  auto y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", y, m, d);
  return text;
}

std::string TimeText(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60));
  return text;
}

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw Error(sqlite3_errmsg(db));
}

void WriteSqlite(const TableSpec& table, const fs::path& path, long rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw Error("cannot create " + path.string());
  std::string create = "CREATE TABLE t (", insert = "INSERT INTO t VALUES (";
  for (std::size_t f = 0; f < table.fields.size(); ++f) {
    char t = table.fields[f].type;
    const char* type = (t == 'I' || t == 'S' || t == 'L') ? "INTEGER" : (t == '$' || t == 'N') ? "REAL" : "TEXT";
    create += (f ? ", \"" : "\"") + table.fields[f].name + "\" " + type;
    insert += f ? ", ?" : "?";
  }
  create += ")";
  insert += ")";
  Check(db, sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr));
  Check(db, sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr));
  Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
  sqlite3_stmt* stmt = nullptr;
  Check(db, sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr));
  std::vector<Value> row(table.fields.size());
  for (long i = 0; i < rows; ++i) {
    table.Row(i, row);
    for (std::size_t f = 0; f < row.size(); ++f) {
      int col = static_cast<int>(f) + 1;
      const Value& v = row[f];
      char type = table.fields[f].type;
      std::string text;
      if (std::holds_alternative<std::monostate>(v)) {
        sqlite3_bind_null(stmt, col);
      } else if (type == 'D') {
        text = DateText(std::get<std::int64_t>(v));
      } else if (type == 'T') {
        text = TimeText(std::get<std::int64_t>(v));
      } else if (type == '@') {
        auto ms = static_cast<std::int64_t>(std::get<double>(v));
        text = DateText(ms / 86400000) + " " + TimeText(ms % 86400000);
      } else if (auto* n = std::get_if<std::int64_t>(&v)) {
        sqlite3_bind_int64(stmt, col, *n);
      } else if (auto* b = std::get_if<bool>(&v)) {
        sqlite3_bind_int(stmt, col, *b ? 1 : 0);
      } else if (auto* x = std::get_if<double>(&v)) {
        sqlite3_bind_double(stmt, col, *x);
      } else if (table.codePage != 1252) {
        text = Converted(std::get<std::string>(v), ("CP" + std::to_string(table.codePage)).c_str(), "UTF-8");
      } else {
        text = std::get<std::string>(v);
      }
      if (!text.empty()) sqlite3_bind_text(stmt, col, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    Check(db, sqlite3_step(stmt));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

// The table's folder and its SQLite copy, each only when missing; the table
// by our writer, or by pxlib.
enum class Writer { Ours, Pxlib };

void Make(const fs::path& data, const std::string& name, const TableSpec& table, long rows,
          Writer writer = Writer::Ours) {
  const std::string file = table.name + ".DB";
  fs::path done = data / name;
  if (!fs::exists(done / file)) {
    fs::path part = data / (name + ".part");
    fs::remove_all(part);
    fs::create_directories(part);
    std::printf("  %s: %ld rows\n", name.c_str(), rows);
    std::fflush(stdout);
    if (writer == Writer::Pxlib) {
      WritePxlibTable(table, part / file, rows);
    } else {
      WriteTable(table, part / file, rows);
    }
    fs::remove_all(done);
    fs::rename(part, done);
  }
  fs::path copy = data / (name + ".sqlite");
  if (!fs::exists(copy)) {
    fs::path part = data / (name + ".sqlite.part");
    fs::remove(part);
    std::printf("  %s.sqlite: %ld rows\n", name.c_str(), rows);
    std::fflush(stdout);
    WriteSqlite(table, part, rows);
    fs::rename(part, copy);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zerv_bench_gen DATA_DIR\n");
    return 2;
  }
  try {
    fs::path data = argv[1];
    fs::create_directories(data);
    Make(data, "orders1m", Orders(), 1000000);
    Make(data, "orders100k", Orders(), 100000);
    Make(data, "memo100k", Memos(), 100000);
    Make(data, "memo200m", BigMemo(), 3);
    Make(data, "grow1m", GrowingOrders(1000000), 1000000, Writer::Pxlib);
    Make(data, "cyrillic300k", CyrillicOrders(), 300000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zerv_bench_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
