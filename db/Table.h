// TTable: the dataset of one Paradox table of an alias (a TParadoxDataSet
// over the table's files).
//
// DatabaseName names the alias (or, starting with "/", a folder of tables
// directly), TableName the table's file name in that folder ("ORDERS.DB";
// the extension ".DB" in any case makes it a Paradox table). Both can be set
// only while the table is closed. The table is read only (O_RDONLY); its file
// is never written and lock files are never touched. Its memo file is the
// base name with ".MB" in any letter case.
//
// Open reads and checks the header, unlocks a protected table through the
// session's login (TLogin::UnlockTable), walks the block chain to count the
// records and makes one field per column, in column order. Values are decoded from
// the current record only when a field asks for them. Every failure, at open
// or while reading, is an EDBEngineError naming the file and the place.
//
// Salvage (SetSalvage(true) while closed) keeps every record that can be
// vouched for instead of failing (see paradox::DamageReporter and
// paradox::BlockChain): the chain is followed past the damage, from both
// ends; a damaged block is left out, a record whose memo is damaged is kept
// with that memo empty; damage found while moving (a block changed since the
// open) ends the table there.
//   - RecordCount() counts the records that will be read, HeaderRecordCount()
//     is what the header promised; Damage() is the error the table would have
//     failed with, nullptr while there is none, and Damages() every damage;
//   - a table that fails before its records (its header, its field list, its
//     password) fails to open as without salvage.
// Without salvage every damage fails the open or the read, byte for byte as ever.
//
// The table's text (field names, Alpha values, memos) is read in its
// header's code page, or in the one SetTextOptions gives in its place, and
// converted into the charset it gives (Windows-1252 unless told otherwise).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/ParadoxDataSet.h"
#include "db/text/Codepage.h"

class TSession;
namespace paradox {
class SalvageReporter;
}

class TTable : public TParadoxDataSet {
 public:
  // `session` is not owned; the default session when none is given.
  explicit TTable(TSession* session = nullptr);
  ~TTable() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string name);
  const std::string& TableName() const { return tableName_; }
  // Fails with EDBEngineError while the table is open.
  void SetTableName(std::string name);

  // Fails with EDBEngineError while the table is open.
  void SetTextOptions(const TTextOptions& text);
  const TTextOptions& TextOptions() const { return text_; }

  // Fails with EDBEngineError while the table is open.
  void SetSalvage(bool salvage);
  bool Salvage() const { return salvage_; }
  // The first damage of a salvaged read, nullptr while there is none. It
  // stays readable after the close, until the next open.
  const EDBEngineError* Damage() const;
  // Every damage of a salvaged read so far, in the order found (the first
  // paradox::SalvageReporter::kKept of them), and how many there were.
  std::vector<EDBEngineError> Damages() const;
  std::size_t DamageCount() const;

 protected:
  std::unique_ptr<paradox::TableReader> OpenReader() override;

 private:
  TSession* session_;
  std::string databaseName_;
  std::string tableName_;
  bool salvage_ = false;
  TTextOptions text_;
  std::unique_ptr<paradox::SalvageReporter> damage_;  // of the last salvaged open
};
