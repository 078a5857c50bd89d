// The table of the fuzzers and of the corpus replay tests: the export's own
// dataset (TParadoxDataSet) over a table and its memo file held in memory,
// and a read of every cell of every record through the fields, as the export
// reads them.
//
//   fuzz::TMemoryTable table(db, mb);     // mb empty: no memo file
//   table.Open();                         // "fuzz.DB", "fuzz.MB" in messages
//   fuzz::ReadWholeTable(db, mb);         // every record, every cell
//
// Header-only, so the fuzz targets and the tests share it without a library
// of their own. Fails only with EDBEngineError; a read that breaks a rule of
// the fields aborts (std::abort), so a fuzzer and a replay test both stop on it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Field.h"
#include "db/ParadoxDataSet.h"
#include "db/paradox/File.h"
#include "db/paradox/TableReader.h"

namespace fuzz {

// A dataset over a table held in memory. `db` and `mb` must outlive the open.
class TMemoryTable final : public TParadoxDataSet {
 public:
  TMemoryTable(std::string_view db, std::string_view mb, paradox::OpenOptions options = {})
      : db_(db), mb_(mb), options_(std::move(options)) {}
  ~TMemoryTable() override { Close(); }

 protected:
  std::unique_ptr<paradox::TableReader> OpenReader() override {
    return paradox::OpenTable(
        paradox::MemoryFile("fuzz.DB", "Table", db_),
        [&] {
          return paradox::MemoFileLookup{mb_.empty() ? nullptr : paradox::MemoryFile("fuzz.MB", "Memo file", mb_),
                                         "fuzz.MB"};
        },
        options_);
  }

 private:
  std::string_view db_;
  std::string_view mb_;
  paradox::OpenOptions options_;
};

namespace detail {

// A field's value read as the export reads it (the null flag with the value,
// in one call) and again as IsNull() and then the value: the two must agree.
// Returns something of the value, so that the reads are not optimised away.
template <typename T, typename Plain>
std::int64_t Agreed(bool null, const std::optional<T>& value, Plain plain) {
  if (value.has_value() == null) std::abort();
  if (!value) return 0;
  const T again = plain();
  if (std::memcmp(&again, &*value, sizeof(T)) != 0) std::abort();
  return 1;
}

inline std::int64_t ReadCell(TField& field, std::string& text) {
  const bool null = field.IsNull();
  switch (field.DataType()) {
    case ftString: static_cast<TStringField&>(field).GetValue(text); return static_cast<std::int64_t>(text.size());
    case ftMemo: static_cast<TMemoField&>(field).GetValue(text); return static_cast<std::int64_t>(text.size());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
      const auto& f = static_cast<TIntegerField&>(field);
      return Agreed(null, f.ValueIfNotNull(), [&] { return f.Value(); });
    }
    case ftBoolean: {
      const auto& f = static_cast<TBooleanField&>(field);
      return Agreed(null, f.ValueIfNotNull(), [&] { return f.Value(); });
    }
    case ftFloat:
    case ftCurrency: {
      const auto& f = static_cast<TFloatField&>(field);
      return Agreed(null, f.ValueIfNotNull(), [&] { return f.Value(); });
    }
    case ftDate: {
      const auto& f = static_cast<TDateField&>(field);
      return Agreed(null, f.DayNumberIfNotNull(), [&] { return f.DayNumber(); });
    }
    case ftTime: {
      const auto& f = static_cast<TTimeField&>(field);
      return Agreed(null, f.TimeOfDayIfNotNull(), [&] { return f.TimeOfDay(); });
    }
    case ftDateTime: {
      const auto& f = static_cast<TDateTimeField&>(field);
      return Agreed(null, f.MillisecondsIfNotNull(), [&] { return f.Milliseconds(); });
    }
    case ftBCD: return null ? 0 : static_cast<TBCDField&>(field).Value().precision;
    default: return null ? 0 : 1;
  }
}

// The value of `field` as bytes, after ReadCell read it (`text` holds a
// string's or a memo's text), for telling records apart.
inline void AppendValue(TField& field, const std::string& text, std::string& row) {
  TDataSet& dataSet = field.DataSet();
  const int no = field.FieldNo();
  if (field.IsNull()) {
    row += "\x01";
  } else {
    switch (field.DataType()) {
      case ftString:
      case ftMemo: row += text; break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftBoolean:
      case ftDate:
      case ftTime: row += std::to_string(dataSet.GetFieldInteger(no)); break;
      case ftFloat:
      case ftCurrency:
      case ftDateTime: {
        const double value = dataSet.GetFieldFloat(no);
        row.append(reinterpret_cast<const char*>(&value), sizeof value);
        break;
      }
      case ftBCD: {
        const TBcd bcd = dataSet.GetFieldBcd(no);
        row.append(reinterpret_cast<const char*>(bcd.digits), bcd.precision);
        row.append(1, static_cast<char>(bcd.scale)).append(1, bcd.negative ? '-' : '+');
        break;
      }
      default: row += "\x02"; break;
    }
  }
  row += "\x1F";
}

}  // namespace detail

// What a whole read saw.
struct WholeTableRead {
  std::int64_t records = 0;      // records made current
  std::int64_t recordCount = 0;  // RecordCount() after the read
};

// Opens the table `db` with the memo file `mb` (empty: none) and reads every
// cell of every record, in column order, through the fields. With `rows`,
// each record read whole joins it as the bytes of its values, also when the
// read fails later.
inline WholeTableRead ReadWholeTable(std::string_view db, std::string_view mb,
                                     const paradox::OpenOptions& options = {},
                                     std::vector<std::string>* rows = nullptr) {
  TMemoryTable table(db, mb, options);
  table.Open();
  std::string text;
  std::string row;
  volatile std::int64_t sink = 0;
  WholeTableRead read;
  for (; !table.Eof(); table.Next()) {
    ++read.records;
    row.clear();
    for (int i = 0; i < table.FieldCount(); ++i) {
      sink = sink + detail::ReadCell(table.Fields(i), text);
      if (rows) detail::AppendValue(table.Fields(i), text, row);
    }
    if (rows) rows->push_back(row);
    sink = sink + table.RecNo();
  }
  read.recordCount = table.RecordCount();
  return read;
}

}  // namespace fuzz
