/*
 * Opens a table and turns the fields of its current record into values. OpenTable builds the
 * reader, whose constructor checks the header, then sets the reporter, the memo file and the
 * unlocking before it loads the block chain. The value methods take their bytes from the record
 * that blocks_ holds, and memo text comes through memo_. Text conversions add the characters they
 * could not represent to lost_. Damage goes to reporter_, which either throws or returns, and then
 * the memo is left empty where that is still possible.
 */
#include "db/paradox/TableReader.h"

#include <algorithm>
#include <cstring>

#include "db/text/Codepage.h"

namespace paradox {

namespace {

using namespace typecode;
constexpr int kBcdDigits = 32;

}  // namespace

// Members are initialised in the order the class declares them, so file_ must be declared before
// header_, and both before blocks_.
TableReader::TableReader(std::unique_ptr<RandomAccessFile> file, const TTextOptions& text)
    : file_(std::move(file)),
      header_(ReadTableHeader(*file_, text)),
      blocks_(*file_, header_),
      reporter_(&ThrowingReporter()) {}

TableReader::~TableReader() = default;

// Null restores the throwing reporter. The reader keeps only the pointer, so the reporter must
// outlive its use here; blocks_ gets the same one.
void TableReader::SetDamageReporter(DamageReporter* reporter) {
  reporter_ = reporter ? reporter : &ThrowingReporter();
  blocks_.SetDamageReporter(reporter_);
}

bool TableReader::NeedsMemoFile() const {
  return std::any_of(header_.fields.begin(), header_.fields.end(),
                     [](const FieldDesc& f) { return f.typeCode == kMemo; });
}

void TableReader::AttachMemoFile(std::unique_ptr<RandomAccessFile> file, std::string expectedPath) {
  memo_ = MemoFile(std::move(file), std::move(expectedPath), header_.encryption);
}

// A field of another type gives a default TBcd.
TBcd TableReader::Bcd(int field) const {
  const FieldDesc& f = header_.fields[static_cast<std::size_t>(field)];
  TBcd bcd;
  if (f.typeCode != kBcd) return bcd;
  const std::uint8_t* p = Value(f);
  bcd.negative = (p[0] & 0x80) == 0;
  const unsigned storedScale = p[0] & 0x3F;
  const unsigned scale = storedScale <= kBcdDigits ? storedScale : std::min<unsigned>(f.sizeByte, kBcdDigits);
  // Negative values store their digits inverted: a nibble of 0xB becomes 0xB ^ 0xF = 4.
  const std::uint8_t flip = bcd.negative ? 0x0F : 0x00;
  std::uint8_t digits[kBcdDigits];
  for (int i = 0; i < kBcdDigits; ++i) {
    // The high nibble comes first, so a byte 0x12 gives the digits 1 and 2.
    const std::uint8_t byte = p[1 + i / 2];
    digits[i] = static_cast<std::uint8_t>(((i % 2 == 0) ? (byte >> 4) : byte) & 0x0F) ^ flip;
  }
  // Leading zeros of the integer part carry nothing; at least one digit stays.
  int first = 0;
  // With scale 2 the skip stops at index 29 at the latest: 12.34 keeps 4 digits, and 0.05 keeps 3,
  // its integer zero included.
  const int lastLeading = std::max(0, kBcdDigits - static_cast<int>(scale) - 1);
  while (first < lastLeading && digits[first] == 0) ++first;
  bcd.precision = static_cast<std::uint8_t>(kBcdDigits - first);
  bcd.scale = static_cast<std::uint8_t>(scale);
  std::copy(digits + first, digits + kBcdDigits, bcd.digits);
  return bcd;
}

// Every text of a record goes through the one conversion at the end.
void TableReader::Text(int field, std::string& out) {
  const FieldDesc& f = header_.fields[static_cast<std::size_t>(field)];
  const std::uint8_t* text = Value(f);
  std::size_t length = 0;
  if (f.typeCode == kAlpha) {
    // An Alpha value that fills its field has no zero byte, and then the whole field is text.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(text, 0, f.length));
    length = end ? static_cast<std::size_t>(end - text) : f.length;
  } else if (f.typeCode == kMemo) {
    // The span may point into the memo file's buffer, which the next Locate overwrites, so it is
    // converted before this method returns.
    const MemoFile::Span span = MemoSpan(f, out.capacity());
    if (!span.text) {
      out.clear();
      return;
    }
    text = span.text;
    length = span.length;
  } else {
    out.clear();
    return;
  }
  lost_ += header_.codepage->Convert(text, length, out);
}

// False means that nothing was handed out and the caller should use Text: the field is no memo, or
// its text is at most 64 KiB. True also covers a damaged memo left empty.
bool TableReader::TextPieces(int field, TTextPieces& pieces) {
  const FieldDesc& f = header_.fields[static_cast<std::size_t>(field)];
  if (f.typeCode != kMemo || MemoFile::TextLength(f, blocks_.Record()) <= MemoFile::kPieceSize) return false;
  const CodepageTable& codepage = *header_.codepage;
  CodepageTable::PieceState state;
  bool given = false;
  auto damage = memo_.ReadPieces(f, blocks_.Record(), blocks_.RecNo(), file_->ContextLine(),
                                 [&](const std::uint8_t* text, std::size_t length) {
                                   // Set even if the conversion yields no text yet, so it marks a
                                   // piece read, not a piece handed on.
                                   given = true;
                                   piece_.clear();
                                   lost_ += codepage.AppendPiece(text, length, state, piece_);
                                   if (!piece_.empty()) pieces.Piece(piece_);
                                 });
  if (damage) {
    reporter_->Corruption(*damage);
    // Salvage: damage found before the first piece keeps the record with its
    // memo empty, as Text() does; once a piece is in the document the cell
    // cannot be taken back, and the read fails there.
    if (!given) return true;
    throw *damage;
  }
  piece_.clear();
  lost_ += codepage.FinishPieces(state, piece_);
  if (!piece_.empty()) pieces.Piece(piece_);
  // clear() would keep the capacity, so a buffer grown past 256 KiB is released by the swap.
  if (piece_.capacity() > 4 * MemoFile::kPieceSize) std::string().swap(piece_);
  return true;
}

// A null `text` in the result means damage; an empty memo has a non-null `text` and length 0.
MemoFile::Span TableReader::MemoSpan(const FieldDesc& f, std::size_t textCapacity) {
  MemoFile::Span span;
  if (auto damage = memo_.Locate(f, blocks_.Record(), blocks_.RecNo(), file_->ContextLine(), textCapacity, &span)) {
    reporter_->Corruption(*damage);
    return {};  // salvage: the record is kept, its memo empty
  }
  return span;
}

std::unique_ptr<TableReader> OpenTable(std::unique_ptr<RandomAccessFile> table,
                                       const std::function<MemoFileLookup()>& memo, const OpenOptions& options) {
  auto reader = std::make_unique<TableReader>(std::move(table), options.text);
  reader->SetDamageReporter(options.reporter);
  if (reader->NeedsMemoFile()) {
    MemoFileLookup found = memo ? memo() : MemoFileLookup{};
    reader->AttachMemoFile(std::move(found.file), std::move(found.path));
  }
  // Runs before LoadChain, so if `unlock` throws, the chain is not loaded and the reader is
  // destroyed.
  if (reader->EncryptionValue() != 0 && options.unlock) options.unlock(reader->EncryptionValue());
  reader->LoadChain();
  return reader;
}

}  // namespace paradox
