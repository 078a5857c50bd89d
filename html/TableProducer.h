// TDataSetTableProducer: renders the open dataset as one HTML document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DataSet.h"

enum THTMLAlign { haDefault, haLeft, haRight, haCenter };
enum THTMLVAlign { haVDefault, haTop, haMiddle, haBottom, haBaseline };
using THTMLBgColor = std::string;

class TDataSetTableProducer;

// Called once for every cell, in document order; the cell is built from what
// the handler leaves in the in-out arguments.
using THTMLFormatCellEvent =
    std::function<void(TDataSetTableProducer& Sender, std::int32_t CellRow, std::int32_t CellColumn,
                       THTMLBgColor& BgColor, THTMLAlign& Align, THTMLVAlign& VAlign, std::string& CustomAttrs,
                       std::string& CellData)>;

class TDataSetTableProducer {
 public:
  TDataSetTableProducer();
  ~TDataSetTableProducer();
  TDataSetTableProducer(const TDataSetTableProducer&) = delete;
  TDataSetTableProducer& operator=(const TDataSetTableProducer&) = delete;

  // The dataset rendered; not owned.
  void SetDataSet(TDataSet* dataSet);
  TDataSet* DataSet() const { return dataSet_; }

  // Texts held as lists of lines: split at CR LF, CR or LF; read back with CR LF after every line.
  void SetHeader(std::string_view text);
  std::string Header() const;
  void SetFooter(std::string_view text);
  std::string Footer() const;

  std::int32_t MaxRows = 2147483647;
  THTMLFormatCellEvent OnFormatCell;

  // The whole document: header, table markup, footer. Renders from the current
  // record to the end of data (or MaxRows rows), moving the dataset.
  std::string DocumentText();
  // The same into a buffer the caller keeps for reuse.
  void GetDocumentText(std::string& out);

 private:
  TDataSet* dataSet_ = nullptr;
  std::vector<std::string> header_;
  std::vector<std::string> footer_;
};
