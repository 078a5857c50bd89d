// Placeholder until the table producer lands.
#include "html/TableProducer.h"

TDataSetTableProducer::TDataSetTableProducer() = default;
TDataSetTableProducer::~TDataSetTableProducer() = default;
void TDataSetTableProducer::SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }
void TDataSetTableProducer::SetHeader(std::string_view text) { header_ = {std::string(text)}; }
std::string TDataSetTableProducer::Header() const { return header_.empty() ? std::string() : header_[0]; }
void TDataSetTableProducer::SetFooter(std::string_view text) { footer_ = {std::string(text)}; }
std::string TDataSetTableProducer::Footer() const { return footer_.empty() ? std::string() : footer_[0]; }
std::string TDataSetTableProducer::DocumentText() {
  std::string text;
  GetDocumentText(text);
  return text;
}
void TDataSetTableProducer::GetDocumentText(std::string& out) { out = Header() + Footer(); }
