/* Peers of our export for the benchmarks, on Debian's pxlib (bench only).
 *
 *   zerv_bench_pxlib html   TABLE.DB OUT.htm     a plain HTML table of the records,
 *                                                values as pxlib gives them
 *   zerv_bench_pxlib sqlite TABLE.DB OUT.sqlite  a SQLite copy of the table (table t),
 *                                                for sqlite3's HTML output mode
 *
 * A memo file next to the table (same name, .MB or .mb) is attached when present.
 * Exit status 0 on success; a failure prints the file and the problem. */
#include <ctype.h>
#include <errno.h>
#include <paradox.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Fail(const char* what, const char* path) {
  fprintf(stderr, "zerv_bench_pxlib: %s: %s\n", what, path);
  exit(1);
}

static void ErrorHandler(pxdoc_t* doc, int type, const char* msg, void* data) {
  (void)doc;
  (void)data;
  if (type != PX_Warning) fprintf(stderr, "pxlib: %s\n", msg);
}

/* Opens the table and its memo file, if any. */
static pxdoc_t* OpenTable(const char* path) {
  PX_boot();
  pxdoc_t* doc = PX_new3(ErrorHandler, NULL, NULL, NULL, NULL);
  if (doc == NULL || PX_open_file(doc, path) < 0) Fail("cannot open table", path);
  size_t n = strlen(path);
  char* mb = malloc(n + 1);
  memcpy(mb, path, n + 1);
  if (n >= 3 && mb[n - 3] == '.') {
    const char* exts[] = {"MB", "mb"};
    for (int i = 0; i < 2; ++i) {
      memcpy(mb + n - 2, exts[i], 2);
      FILE* probe = fopen(mb, "rb");
      if (probe != NULL) {
        fclose(probe);
        if (PX_set_blob_file(doc, mb) < 0) Fail("cannot open memo file", mb);
        break;
      }
    }
  }
  free(mb);
  return doc;
}

static void FreeRecord(pxdoc_t* doc, pxval_t** values, int count) {
  for (int i = 0; i < count; ++i) {
    pxval_t* v = values[i];
    if (v == NULL) continue;
    switch (v->type) {
      case pxfShort: case pxfLong: case pxfDate: case pxfTime: case pxfLogical: case pxfAutoInc:
      case pxfTimestamp: case pxfNumber: case pxfCurrency:
        break;
      default:
        if (!v->isnull && v->value.str.val != NULL) doc->free(doc, v->value.str.val);
    }
    FREE_PXVAL(doc, v);
  }
  doc->free(doc, values);
}

static int IsLongType(int type) {
  return type == pxfShort || type == pxfLong || type == pxfDate || type == pxfTime ||
         type == pxfLogical || type == pxfAutoInc;
}

static int IsDoubleType(int type) {
  return type == pxfTimestamp || type == pxfNumber || type == pxfCurrency;
}

static int ExportHtml(const char* tablePath, const char* outPath) {
  pxdoc_t* doc = OpenTable(tablePath);
  FILE* out = fopen(outPath, "wb");
  if (out == NULL) Fail(strerror(errno), outPath);
  static char buffer[1 << 20];
  setvbuf(out, buffer, _IOFBF, sizeof buffer);
  int fields = PX_get_num_fields(doc);
  int records = PX_get_num_records(doc);
  pxfield_t* info = PX_get_fields(doc);
  fputs("<html><body><table border=1>\r\n<tr>", out);
  for (int f = 0; f < fields; ++f) fprintf(out, "<th>%s</th>", info[f].px_fname);
  fputs("</tr>\r\n", out);
  for (int r = 0; r < records; ++r) {
    pxval_t** values = PX_retrieve_record(doc, r);
    if (values == NULL) Fail("cannot read a record", tablePath);
    fputs("<tr>", out);
    for (int f = 0; f < fields; ++f) {
      pxval_t* v = values[f];
      fputs("<td>", out);
      if (!v->isnull) {
        if (IsLongType(v->type))
          fprintf(out, "%ld", v->value.lval);
        else if (IsDoubleType(v->type))
          fprintf(out, "%.15g", v->value.dval);
        else
          fwrite(v->value.str.val, 1, (size_t)v->value.str.len, out);
      }
      fputs("</td>", out);
    }
    fputs("</tr>\r\n", out);
    FreeRecord(doc, values, fields);
  }
  fputs("</table></body></html>\r\n", out);
  if (fclose(out) != 0) Fail(strerror(errno), outPath);
  PX_close(doc);
  PX_delete(doc);
  return 0;
}

/* Date texts for the SQLite copy: day 1 is 1 January of year 1. */
static void CivilFromDays(long dayNumber, int* y, unsigned* m, unsigned* d) {
  long z = dayNumber - 1 - 719162 + 719468; /* days since 0000-03-01 */
  long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = (unsigned)(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long yy = (long)yoe + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = (int)(yy + (*m <= 2));
}

static int DateText(long day, char* out) {
  int y;
  unsigned m, d;
  CivilFromDays(day, &y, &m, &d);
  return sprintf(out, "%04d-%02u-%02u", y, m, d);
}

static int TimeText(long ms, char* out) {
  return sprintf(out, "%02ld:%02ld:%02ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
}

static void Check(sqlite3* db, int rc, const char* path) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(sqlite3_errmsg(db), path);
}

static int CopyToSqlite(const char* tablePath, const char* outPath) {
  pxdoc_t* doc = OpenTable(tablePath);
  remove(outPath);
  sqlite3* db = NULL;
  if (sqlite3_open(outPath, &db) != SQLITE_OK) Fail("cannot create SQLite file", outPath);
  Check(db, sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", NULL, NULL, NULL),
        outPath);
  int fields = PX_get_num_fields(doc);
  int records = PX_get_num_records(doc);
  pxfield_t* info = PX_get_fields(doc);
  size_t cap = 64 + (size_t)fields * 64;
  char* create = malloc(cap);
  char* insert = malloc(cap);
  strcpy(create, "CREATE TABLE t (");
  strcpy(insert, "INSERT INTO t VALUES (");
  for (int f = 0; f < fields; ++f) {
    int t = info[f].px_ftype;
    const char* type = IsLongType(t) && t != pxfDate && t != pxfTime ? "INTEGER"
                       : (t == pxfNumber || t == pxfCurrency)      ? "REAL"
                                                                   : "TEXT";
    char column[64];
    snprintf(column, sizeof column, "%s\"%.40s\" %s", f ? ", " : "", info[f].px_fname, type);
    strcat(create, column);
    strcat(insert, f ? ", ?" : "?");
  }
  strcat(create, ")");
  strcat(insert, ")");
  Check(db, sqlite3_exec(db, create, NULL, NULL, NULL), outPath);
  Check(db, sqlite3_exec(db, "BEGIN", NULL, NULL, NULL), outPath);
  sqlite3_stmt* stmt = NULL;
  Check(db, sqlite3_prepare_v2(db, insert, -1, &stmt, NULL), outPath);
  for (int r = 0; r < records; ++r) {
    pxval_t** values = PX_retrieve_record(doc, r);
    if (values == NULL) Fail("cannot read a record", tablePath);
    for (int f = 0; f < fields; ++f) {
      pxval_t* v = values[f];
      int col = f + 1;
      char text[48];
      if (v->isnull) {
        sqlite3_bind_null(stmt, col);
      } else if (v->type == pxfDate) {
        int n = DateText(v->value.lval, text);
        sqlite3_bind_text(stmt, col, text, n, SQLITE_TRANSIENT);
      } else if (v->type == pxfTime) {
        int n = TimeText(v->value.lval, text);
        sqlite3_bind_text(stmt, col, text, n, SQLITE_TRANSIENT);
      } else if (v->type == pxfTimestamp) {
        long long ms = (long long)v->value.dval;
        int n = DateText((long)(ms / 86400000), text);
        text[n++] = ' ';
        n += TimeText((long)(ms % 86400000), text + n);
        sqlite3_bind_text(stmt, col, text, n, SQLITE_TRANSIENT);
      } else if (IsLongType(v->type)) {
        sqlite3_bind_int64(stmt, col, v->value.lval);
      } else if (IsDoubleType(v->type)) {
        sqlite3_bind_double(stmt, col, v->value.dval);
      } else {
        int len = v->value.str.len;
        if (v->type == pxfAlpha) len = (int)strnlen(v->value.str.val, (size_t)len);
        sqlite3_bind_text(stmt, col, v->value.str.val, len, SQLITE_TRANSIENT);
      }
    }
    Check(db, sqlite3_step(stmt), outPath);
    sqlite3_reset(stmt);
    FreeRecord(doc, values, fields);
  }
  sqlite3_finalize(stmt);
  Check(db, sqlite3_exec(db, "COMMIT", NULL, NULL, NULL), outPath);
  sqlite3_close(db);
  free(create);
  free(insert);
  PX_close(doc);
  PX_delete(doc);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "html") == 0) return ExportHtml(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "sqlite") == 0) return CopyToSqlite(argv[2], argv[3]);
  fprintf(stderr, "usage: zerv_bench_pxlib html|sqlite TABLE.DB OUT\n");
  return 2;
}
