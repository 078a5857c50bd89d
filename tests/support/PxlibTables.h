// Tables written by Debian's pxlib, an independent writer of Paradox tables,
// so that reader tests do not share a misunderstanding with our own writer.
//
//   PxTable t;
//   t.columns = {{"Name", 'A', 20}, {"Born", 'D'}};
//   t.rows = {{PxValue::Text("Ann"), PxValue::Integer(728783)}};
//   WritePxlibTable(dir.File("PEOPLE.DB"), t);   // and PEOPLE.MB when memos need it
#pragma once

#include <string>
#include <vector>

struct PxColumn {
  std::string name;
  char type;     // the format's letter: A D S I $ N L M B F T @ + # Y
  int size = 0;  // A/Y: bytes; M/B/F: leader + 10; #: decimal places; others: ignored
};

struct PxValue {
  enum Kind { kNull, kInteger, kDouble, kText } kind = kNull;
  long integer = 0;
  double number = 0;
  std::string text;  // bytes as they go into the table (Alpha, memo, BCD text, bytes)

  static PxValue Null() { return {}; }
  static PxValue Integer(long v) { PxValue x; x.kind = kInteger; x.integer = v; return x; }
  static PxValue Double(double v) { PxValue x; x.kind = kDouble; x.number = v; return x; }
  static PxValue Text(std::string v) { PxValue x; x.kind = kText; x.text = std::move(v); return x; }
};

struct PxTable {
  std::vector<PxColumn> columns;
  std::vector<std::vector<PxValue>> rows;
  int codePage = 0;   // 0: pxlib's default (1252)
  int blockKiB = 0;   // 0: pxlib's default (2)
  int version = 0;    // pxlib's level times ten (50, 70); 0: its default (70)
  std::string password;  // non-empty: a protected table
  int keyFields = 0;  // > 0: a keyed table whose first `keyFields` columns form the key
  // 0-based numbers of records that pxlib deletes after inserting the rows,
  // in this order (a block whose records are all deleted stays in its chain).
  std::vector<int> deletedRows;
};

// Writes the table to `dbPath` (and the .MB file beside it, named with ".MB").
// Throws std::runtime_error when pxlib fails.
void WritePxlibTable(const std::string& dbPath, const PxTable& table);
