/*
 * Turns a table described in memory into a Paradox file by way of pxlib. Column letters first
 * become pxlib field types and byte lengths, from which the file is created; header settings, the
 * blob file, the rows and the deletions then follow in that order. When creating a file, inserting
 * or deleting fails, the document is released and std::runtime_error is thrown.
 */
#include "support/PxlibTables.h"

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// WritePxlibTable calls this before PxLength for each column, so an unknown letter throws here and
// never reaches PxLength's 0.
char PxType(char letter) {
  switch (letter) {
    case 'A': return pxfAlpha;
    case 'D': return pxfDate;
    case 'S': return pxfShort;
    case 'I': return pxfLong;
    case '$': return pxfCurrency;
    case 'N': return pxfNumber;
    case 'L': return pxfLogical;
    case 'M': return pxfMemoBLOb;
    case 'B': return pxfBLOb;
    case 'F': return pxfFmtMemoBLOb;
    case 'T': return pxfTime;
    case '@': return pxfTimestamp;
    case '+': return pxfAutoInc;
    case '#': return pxfBCD;
    case 'Y': return pxfBytes;
    default: throw std::runtime_error(std::string("no pxlib type for ") + letter);
  }
}

// A '#' column has a fixed length of 17 and its size goes to px_fdc instead: {"Amount", '#', 2}
// gives px_flen 17 and px_fdc 2.
int PxLength(const PxColumn& c) {
  switch (c.type) {
    case 'A': case 'Y': case 'M': case 'B': case 'F': return c.size;
    case 'D': case 'I': case 'T': case '+': return 4;
    case 'S': return 2;
    case '$': case 'N': case '@': return 8;
    case 'L': return 1;
    case '#': return 17;
    default: return 0;
  }
}

void Quiet(pxdoc_t*, int, const char*, void*) {}  // failures show in the return values

}  // namespace

void WritePxlibTable(const std::string& dbPath, const PxTable& table) {
  PX_boot();
  pxdoc_t* doc = PX_new();
  doc->errorhandler = Quiet;
  const int n = static_cast<int>(table.columns.size());
  // pxlib takes ownership of the field array and frees it with the document.
  auto* fields = static_cast<pxfield_t*>(calloc(static_cast<std::size_t>(n), sizeof(pxfield_t)));
  bool blobs = false;
  for (int i = 0; i < n; ++i) {
    const PxColumn& c = table.columns[static_cast<std::size_t>(i)];
    fields[i].px_fname = strdup(c.name.c_str());
    fields[i].px_ftype = PxType(c.type);
    fields[i].px_flen = PxLength(c);
    fields[i].px_fdc = c.type == '#' ? c.size : 0;
    blobs = blobs || c.type == 'M' || c.type == 'B' || c.type == 'F';
  }
  const int type = table.keyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
  if (PX_create_file(doc, fields, n, dbPath.c_str(), type) < 0) {
    PX_delete(doc);
    throw std::runtime_error("pxlib cannot create " + dbPath);
  }
  if (table.keyFields > 0) PX_set_value(doc, "numprimkeys", static_cast<float>(table.keyFields));
  if (!table.password.empty()) PX_set_parameter(doc, "password", table.password.c_str());
  if (table.codePage > 0) PX_set_value(doc, "codepage", static_cast<float>(table.codePage));
  // pxlib offers no parameter for these two; its header structure is public.
  if (table.blockKiB > 0) doc->px_head->px_maxtablesize = table.blockKiB;
  if (table.version > 0) doc->px_head->px_fileversion = table.version;
  if (blobs) {
    // The last three characters are cut, so the path must end in an extension like ".DB":
    // "PEOPLE.DB" gives "PEOPLE.MB".
    std::string mbPath = dbPath.substr(0, dbPath.size() - 3) + ".MB";
    if (PX_set_blob_file(doc, mbPath.c_str()) < 0) {
      PX_delete(doc);
      throw std::runtime_error("pxlib cannot create " + mbPath);
    }
  }
  for (const auto& row : table.rows) {
    // Each row needs at least as many values as there are columns, since the index is not checked.
    std::vector<pxval_t*> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      pxval_t* v = static_cast<pxval_t*>(calloc(1, sizeof(pxval_t)));
      const PxValue& x = row[static_cast<std::size_t>(i)];
      // The type comes from the column but the filled member from the value's kind, so the caller
      // must match them: a 'D' column takes PxValue::Integer.
      v->type = PxType(table.columns[static_cast<std::size_t>(i)].type);
      v->isnull = x.kind == PxValue::kNull;
      if (x.kind == PxValue::kInteger) v->value.lval = x.integer;
      if (x.kind == PxValue::kDouble) v->value.dval = x.number;
      if (x.kind == PxValue::kText) {
        // Points into the table's own string, so free() below releases only the pxval_t. The
        // explicit length lets the text hold zero bytes.
        v->value.str.val = const_cast<char*>(x.text.data());
        v->value.str.len = static_cast<int>(x.text.size());
      }
      values[static_cast<std::size_t>(i)] = v;
    }
    const int r = PX_insert_record(doc, values.data());
    // Freed before the result is checked, so a failed insert releases the values too.
    for (pxval_t* v : values) free(v);
    if (r < 0) {
      PX_close(doc);
      PX_delete(doc);
      throw std::runtime_error("pxlib cannot insert a record into " + dbPath);
    }
  }
  // Runs after all inserts, so a number can refer to any inserted row.
  for (const int row : table.deletedRows) {
    if (PX_delete_record(doc, row) < 0) {
      PX_close(doc);
      PX_delete(doc);
      throw std::runtime_error("pxlib cannot delete record " + std::to_string(row) + " of " + dbPath);
    }
  }
  PX_close(doc);
  PX_delete(doc);
}
