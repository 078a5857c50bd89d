/* A peer of our export for the benchmarks, on Debian's pxlib (bench only): a
 * plain HTML table of the records, values as pxlib gives them.
 *
 *   zerv_bench_pxlib html TABLE.DB OUT.htm
 *
 * A memo file next to the table (same name, .MB or .mb) is attached when present.
 * Note: Debian's pxlib 0.6.8 aborts ("stack smashing detected") inside
 * PX_set_blob_file on every .MB file, its own included, so the driver does not
 * run this peer on tables with memos.
 * Exit status 0 on success; a failure prints the file and the problem. */
#include <errno.h>
#include <paradox.h>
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

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "html") == 0) return ExportHtml(argv[2], argv[3]);
  fprintf(stderr, "usage: zerv_bench_pxlib html TABLE.DB OUT.htm\n");
  return 2;
}
