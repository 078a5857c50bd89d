// Writes the sample database: a handful of realistic Paradox tables in the
// folder given as the only argument. The content is fixed (no clock, and the
// generated orders come from a seeded generator), so every build writes the
// same bytes.
//
//   CUSTOMER.DB   keyed, code page 850, accented names
//   ORDERS.DB/.MB keyed, 1 KB blocks chained out of physical order; money,
//                 dates, times, timestamps, logicals, BCD; memos inline, in
//                 sub-allocated and in single blocks, one with several lines
//   EMPTY.DB      no records
//   ALLTYPES.DB   one field of every type: a row of values, a row of blanks
//   notes.db/.mb  lower-case file names, level 5
//   address.db, version.db   tables the export leaves out
#include <iconv.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pxwriter/ParadoxWriter.h"

namespace {

using namespace pxwriter;

// UTF-8 source text in a table's code page; fails on a character the code
// page does not have.
std::string InCodePage(const std::string& utf8, int codePage) {
  const std::string name = "CP" + std::to_string(codePage);
  // iconv_open takes the target first and the source second, so this converts from UTF-8 into the
  // code page.
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  // A failed open is reported as the value -1 cast to iconv_t, not as a null pointer.
  if (cd == reinterpret_cast<iconv_t>(-1)) throw Error("No converter to " + name);
  // In a single-byte code page the text never grows, since "ü" is two bytes in UTF-8 and one in
  // CP850. Twice the input plus four therefore leaves ample room, also for an empty string.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  // The call advances in and dst and counts inLeft and outLeft down, so afterwards inLeft is the
  // unread input and outLeft the unused output.
  const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  // Closed before the result is checked, so the throw below does not leak the converter.
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
    throw Error("\"" + utf8 + "\" cannot be written in " + name);
  // Cuts the unused zero bytes off the end; they would otherwise become part of the field's value.
  out.resize(out.size() - outLeft);
  return out;
}

// A fixed-seed generator, the same on every platform.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  // Returns 0 to bound - 1; bound must not be zero. The state wraps modulo 2^32 through unsigned
  // arithmetic, which is well defined. The low eight bits are dropped because they repeat after
  // short cycles in a generator of this kind.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

Value Date(int y, int m, int d) { return Int(DayNumber(y, m, d)); }

void WriteCustomers(const std::string& dir) {
  constexpr int kCp = 850;
  Options o;
  // The same constant drives InCodePage below, so the code page declared for the table and the
  // bytes stored in it cannot drift apart.
  o.codePage = kCp;
  o.sortOrder = 0x54;
  o.sortOrderName = "intl850";
  o.primaryKeyFields = 1;
  o.tableName = "CUSTOMER";
  const std::vector<Field> fields = {
      {'I', 0, "CustNo"}, {'A', 30, "Name"},    {'A', 30, "Company"}, {'A', 40, "Street"},
      {'A', 25, "City"},  {'A', 20, "Country"}, {'A', 15, "Phone"},   {'D', 0, "Since"},
      {'$', 0, "CreditLimit"}, {'L', 0, "Active"},
  };
  // The texts are UTF-8 literals and are converted only when a row is added. Rows stand in
  // ascending CustNo without duplicates, as that field is the primary key; WriteOrders relies on
  // the numbers running from 1001 to 1012.
  struct Customer {
    int no;
    const char* name;
    const char* company;
    const char* street;
    const char* city;
    const char* country;
    const char* phone;
    int y, m, d;
    double limit;
    bool active;
  } customers[] = {
      {1001, "Hans Müller", "Müller & Söhne GmbH", "Königstraße 12", "Stuttgart", "Deutschland", "0711 123456", 1994, 3, 14, 25000.0, true},
      {1002, "Ana Gonçalves", "Gonçalves Lda.", "Rua da Conceição 45", "Lisboa", "Portugal", "21 3456789", 1995, 11, 2, 12500.5, true},
      {1003, "Åsa Öberg", "Öberg Trä AB", "Storgatan 7", "Göteborg", "Sverige", "031 778899", 1996, 5, 4, 8000.0, true},
      {1004, "José Núñez", "Núñez y Hijos S.A.", "Calle Mayor 3", "Córdoba", "España", "957 112233", 1993, 1, 20, 0.0, false},
      {1005, "François Lefèvre", "Lefèvre Frères", "12 rue de l'Église", "Besançon", "France", "03 81 223344", 1997, 7, 31, 15000.0, true},
      {1006, "Søren Kjærgaard", "Kjærgaard ApS", "Østergade 19", "Århus", "Danmark", "86 121314", 1998, 2, 28, 4200.75, true},
      {1007, "Zoë Brontë", "Haworth Books Ltd", "1 Church Lane", "Keighley", "England", "01535 642323", 1992, 9, 9, 1999.99, true},
      {1008, "Jürgen Weiß", "Weiß Elektro KG", "Hauptstraße 101", "Graz", "Österreich", "0316 876543", 1999, 12, 31, 30000.0, false},
      {1009, "Inês Araújo", "Araújo & Filhos", "Avenida São João 900", "Porto", "Portugal", "22 5551234", 2000, 1, 1, 7500.0, true},
      {1010, "Mary O'Brien", "O'Brien Supplies", "5 Main Street", "Cork", "Ireland", "021 4321000", 2001, 6, 15, 500.0, true},
      {1011, "Çagla Yildiz", "", "", "", "", "", 2002, 4, 1, 0.0, true},
      {1012, "Pål Ødegård", "Ødegård Fisk AS", "Bryggen 2", "Bergen", "Norge", "55 301010", 1996, 8, 22, 6100.0, true},
  };
  auto w = TableWriter::ToFiles(dir + "/CUSTOMER.DB", fields, o);
  for (const Customer& c : customers) {
    // Turns an empty string into a blank field, so customer 1011 gets blanks from Company through
    // Phone. Name bypasses this helper and is written as text in each row.
    auto text = [&](const char* s) { return *s ? Str(InCodePage(s, kCp)) : Null(); };
    w->AddRow({Int(c.no), Str(InCodePage(c.name, kCp)), text(c.company), text(c.street), text(c.city),
               text(c.country), text(c.phone), Date(c.y, c.m, c.d), Dbl(c.limit), Bool(c.active)});
  }
  w->Finish();
}

void WriteOrders(const std::string& dir) {
  // Used for converting the notes only. Options keeps its default code page here, and the two have
  // to agree for accented notes to read back correctly.
  constexpr int kCp = 1252;
  Options o;
  o.primaryKeyFields = 1;
  // Small blocks spread the 40 rows over several blocks. With the usual Paradox field sizes a row
  // takes 90 bytes, so 11 fit in 1,024 bytes less the block header, and 40 rows need four blocks.
  // That is the number of entries in chainOrder, so check it when changing the fields or the row
  // count.
  o.blockSizeKiB = 1;
  // A keyed table whose second block was split: the chain runs 1, 4, 2, 3.
  o.chainOrder = {1, 4, 2, 3};
  o.tableName = "ORDERS";
  const std::vector<Field> fields = {
      {'I', 0, "OrderNo"}, {'I', 0, "CustNo"},  {'D', 0, "OrderDate"}, {'T', 0, "ShipTime"},
      {'@', 0, "Entered"}, {'$', 0, "Amount"},  {'N', 0, "Discount"},  {'L', 0, "Paid"},
      {'S', 0, "Items"},   {'#', 2, "Tax"},     {'M', 30, "Notes"},
  };
  std::string longNote;
  // Sixty lines add up to 4,011 bytes, which makes this by far the longest memo of the set.
  for (int i = 1; i <= 60; ++i)
    longNote += "Delivery log entry " + std::to_string(i) + ": parcel scanned at the depot and handed on.\r\n";
  // Rows take these in turn, and the empty first entry becomes a blank memo. The Notes size of 30
  // includes Paradox's 10-byte memo reference, leaving 20 bytes for text in the record, so
  // "Express" fits inline while "Call before delivery." with its 21 bytes does not.
  const std::vector<std::string> notes = {
      "",
      "Call before delivery.",
      "Leave at the back door.",
      "Customer asked for an invoice in duplicate and for the goods to be packed in two boxes.",
      "Line one of the instructions\r\nLine two: ring twice\r\nLine three: ask for Mrs. Müller\r\n",
      longNote,
      "Express",
      "Gift wrapping with a card saying \"Happy birthday, José!\" – no prices on the packing slip.",
  };
  // Adding, removing or reordering a draw from this generator changes the values that follow it,
  // and with them the table's bytes.
  Lcg rng(19960504);
  auto w = TableWriter::ToFiles(dir + "/ORDERS.DB", fields, o);
  for (int i = 0; i < 40; ++i) {
    const int orderNo = 5001 + i;
    // Gives 1001 to 1012, so each order points to a row that WriteCustomers creates. The bound has
    // to follow the number of customers.
    const int custNo = 1001 + static_cast<int>(rng.Next(12));
    // Despite its name this is a zero-based day of the month. It stays within 0 to 27, so adding 1
    // gives a day that exists in every month, February included.
    const int dayOfYear = static_cast<int>(rng.Next(28));
    // Together with the year 1999 + i / 12 this moves on one month per order, from January 1999 to
    // April 2002 for i = 39.
    const int month = 1 + i % 12;
    const int hour = 8 + static_cast<int>(rng.Next(10));
    const int minute = static_cast<int>(rng.Next(60));
    const std::int64_t cents = 1000 + rng.Next(250000);
    const int items = 1 + static_cast<int>(rng.Next(20));
    // Drawn one by one: the order in which a call's arguments are evaluated
    // differs between compilers, and the content must not.
    const int ms = static_cast<int>(rng.Next(1000));
    const int second = static_cast<int>(rng.Next(60));
    const std::string& note = notes[i % notes.size()];
    const double amount = static_cast<double>(cents) / 100.0;
    // Tax is 19 percent in whole cents, rounded down: 1,080 cents give 20,520 / 100 = 205.
    const std::int64_t taxCents = cents * 19 / 100;
    // The BCD value is passed as decimal text, which avoids binary rounding. Cents below ten need
    // the padding zero: 205 becomes "2.05", not "2.5".
    const std::string tax = std::to_string(taxCents / 100) + "." + (taxCents % 100 < 10 ? "0" : "") +
                            std::to_string(taxCents % 100);
    // Order 5008 (i = 7) is negative in both Amount and Tax; the tax sign is put before the text
    // because taxCents is always positive. ShipTime is blank for i = 4, 13, 22 and 31. Discount is
    // blank for every fifth order, and those rows skip its draw, so changing that condition also
    // changes the random values of later rows.
    w->AddRow({Int(orderNo), Int(custNo), Date(1999 + i / 12, month, 1 + dayOfYear),
               i % 9 == 4 ? Null() : Int(TimeMs(hour, minute, 0)),
               Dbl(TimestampMs(1999 + i / 12, month, 1 + dayOfYear, hour, minute, second, ms)),
               Dbl(i == 7 ? -amount : amount), i % 5 == 0 ? Null() : Dbl(static_cast<double>(rng.Next(16)) / 100.0),
               Bool(i % 3 != 0), Int(items), i == 7 ? Str("-" + tax) : Str(tax),
               note.empty() ? Null() : Str(InCodePage(note, kCp))});
  }
  w->Finish();
}

void WriteEmpty(const std::string& dir) {
  Options o;
  o.tableName = "EMPTY";
  // The empty list in third place is the row list, so the table gets its field definitions but no
  // records.
  WriteTableFiles(dir + "/EMPTY.DB", {{'A', 20, "Name"}, {'I', 0, "Count"}, {'D', 0, "Updated"}}, {}, o);
}

void WriteAllTypes(const std::string& dir) {
  Options o;
  o.tableName = "ALLTYPES";
  const std::vector<Field> fields = {
      {'A', 20, "Alpha"},    {'D', 0, "Date"},     {'S', 0, "Short"},    {'I', 0, "Long"},
      {'$', 0, "Money"},     {'N', 0, "Number"},   {'L', 0, "Logical"},  {'M', 15, "Memo"},
      {'B', 10, "Binary"},   {'F', 20, "FmtMemo"}, {'O', 10, "Ole"},     {'G', 10, "Graphic"},
      {'T', 0, "Time"},      {'@', 0, "Timestamp"}, {'+', 0, "AutoInc"}, {'#', 4, "Bcd"},
      {'Y', 8, "Bytes"},
  };
  // A 1x1 GIF picture.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF!\xF9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                        43);
  // One value per field, in the order of the field list above. Binary values pass their length
  // explicitly, because a string built from a plain literal ends at the first zero byte, and the
  // Binary value would come out empty.
  std::vector<Value> values = {
      Str(InCodePage("Grüße aus Köln", 1252)),
      Date(1996, 5, 4),
      Int(-1234),
      Int(1234567),
      Dbl(-1234.56),
      Dbl(3.14159265358979),
      Bool(true),
      Str("A memo that does not fit into its five-byte leader."),
      Str(std::string("\x00\x01\x02\x03\xFE\xFF", 6)),
      Str("{\\rtf1 Formatted text}"),
      Str("OLE object bytes"),
      Str(gif),
      Int(TimeMs(13, 45, 30, 250)),
      Dbl(TimestampMs(2001, 2, 3, 4, 5, 6)),
      Int(1),
      Str("-98765.4321"),
      Str(std::string("\xDE\xAD\xBE\xEF\x00\x01\x02\x03", 8)),
  };
  // Default-constructed values stand for blanks. Sizing the row from fields keeps it complete when
  // a field is added.
  const std::vector<Value> blanks(fields.size());
  WriteTableFiles(dir + "/ALLTYPES.DB", fields, {values, blanks}, o);
}

void WriteNotes(const std::string& dir) {
  Options o;
  o.version = 11;
  o.tableName = "notes";
  const std::vector<Field> fields = {{'+', 0, "Id"}, {'A', 40, "Title"}, {'M', 50, "Body"}, {'@', 0, "Created"}};
  auto w = TableWriter::ToFiles(dir + "/notes.db", fields, o);
  // The AutoInc numbers are given explicitly. Body leaves 40 bytes for text in the record after
  // the 10-byte reference, so this memo fits there and the agenda in the next row does not.
  w->AddRow({Int(1), Str("Shopping"), Str("Milk, bread, cheese"), Dbl(TimestampMs(2003, 3, 1, 9, 30, 0))});
  w->AddRow({Int(2), Str("Meeting"),
             Str("Agenda:\r\n1. Budget\r\n2. Holidays\r\n3. The new price list, to be sent to all customers "
                 "before the end of the month"),
             Dbl(TimestampMs(2003, 3, 2, 14, 0, 0))});
  w->AddRow({Int(3), Str("Empty note"), Null(), Null()});
  w->Finish();
}

void WriteSkipped(const std::string& dir) {
  Options o;
  o.version = 9;
  o.tableName = "address";
  WriteTableFiles(dir + "/address.db", {{'A', 30, "Name"}, {'A', 30, "Street"}, {'A', 20, "City"}},
                  {{Str("Sample Street Office"), Str("1 Sample Street"), Str("Sampletown")}}, o);
  // The same Options object is reused, so the second table keeps version 9 and only its name
  // changes.
  o.tableName = "version";
  WriteTableFiles(dir + "/version.db", {{'A', 10, "Version"}, {'I', 0, "Build"}, {'D', 0, "Released"}},
                  {{Str("1.0.0"), Int(100), Date(2004, 1, 15)}}, o);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    // Exit code 2 means wrong usage, 1 a failure while writing, 0 success.
    return 2;
  }
  try {
    namespace fs = std::filesystem;
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    // Tables of an earlier build go first, so the folder holds exactly this set.
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a plain char can hold. Upper-casing lets one comparison catch both CUSTOMER.DB and
      // notes.db.
      for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // This removes every regular file with either extension, whoever made it, so the output
      // folder must not hold other tables. Subfolders and files with other extensions stay.
      if (entry.is_regular_file() && (ext == ".DB" || ext == ".MB")) fs::remove(entry.path());
    }
    const std::string d = dir.string();
    // The writers do not depend on each other's files. An exception in one skips the rest and
    // leaves the tables already finished in the folder.
    WriteCustomers(d);
    WriteOrders(d);
    WriteEmpty(d);
    WriteAllTypes(d);
    WriteNotes(d);
    WriteSkipped(d);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
