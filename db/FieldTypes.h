// Field types and the value forms in which the engine hands out field values.
#pragma once

#include <cstdint>
#include <string_view>

// The field types of the engine. The numeric values are fixed: ftMemo is 16
// and ftFmtMemo 18, as callers may compare against them.
enum TFieldType : int {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
};

// A packed decimal as stored: a sign, a run of decimal digits (most
// significant first) and how many of them are decimal places.
// A digit above 9 is kept as read: such a value cannot be given as a number.
struct TBcd {
  static constexpr int kMaxDigits = 64;
  bool negative = false;
  std::uint8_t precision = 0;  // number of digits used in `digits`
  std::uint8_t scale = 0;      // decimal places among them (the last `scale` digits)
  std::uint8_t digits[kMaxDigits] = {};
};

// Where a text given in pieces goes (a long memo, read piece by piece), piece
// by piece in order; the text is the pieces joined. A piece's bytes are valid
// during the call only.
class TTextPieces {
 public:
  virtual void Piece(std::string_view piece) = 0;

 protected:
  TTextPieces() = default;
  ~TTextPieces() = default;
};
