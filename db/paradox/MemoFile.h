// The memo file of a Paradox table (.MB), and where a memo's text lies.
//
// A memo value in the record is a leader of (its size - 10) bytes and a tail
// of 10 (kBlobTail): ptr u32, length u32, modification u16, little-endian.
// The leader holds a copy of the text's first bytes, so a short memo is all
// there. The low byte of ptr is an index, the rest the offset of a block of
// the memo file, a multiple of 4096:
//   length 0                 -> null (or empty); nothing else is read
//   length <= the leader     -> the leader's first `length` bytes; the memo
//                               file is not read (it may even be missing)
//   ptr 0x20FF               -> the block at 0x2000 holds this memo alone
//                               (type 2; its length at +3, the text at +9)
//   ptr 0x103F               -> entry 63 of the sub-allocated block at 0x1000
//                               (type 3; entry i at +12 + 5i, the text at
//                               16 x its first byte)
//   anything else            -> "The memo file does not match the table (the
//                               block at 0x1000 has the type 4, not a memo block)."
// A memo kept in the memo file is checked against the record (its length
// and its block) before a byte of it is used; a memo file that is missing
// fails only the memos that are kept in it ("The memo file is missing.").
// The messages name the memo file, the field, the record and the table. A
// protected table's memo file is enciphered in 256-byte units throughout,
// its blocks' heads too; a unit cut by the end of the file cannot be read.
// A long memo's text is read once into a buffer kept for the next; before a
// growth of 1 MiB or more, the memory left is asked (ENotEnoughMemory). Read
// in pieces (ReadPieces), it takes a buffer of one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/paradox/File.h"
#include "db/paradox/Header.h"

namespace paradox {

class MemoFile {
 public:
  // No memo file: the table needs none.
  MemoFile() = default;
  // `file` may be nullptr: the file `path` is missing. `encryption` is the
  // table's encryption value (0: not protected).
  MemoFile(std::unique_ptr<RandomAccessFile> file, std::string path, std::uint32_t encryption);

  // `length` bytes at `text`: in the record, or in the memo file's buffer,
  // where they stay until the next Locate.
  struct Span {
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
  };

  // Finds the text of memo field `field` of `record` (number `recNo` of the
  // table whose context line is `tableContext`). With `span` it reads the
  // text; without, it only checks. What is wrong otherwise. `textCapacity`
  // is what the caller's text holds already.
  std::optional<EDBEngineError> Locate(const FieldDesc& field, const std::uint8_t* record, std::int64_t recNo,
                                       const std::string& tableContext, std::size_t textCapacity, Span* span);

  // The bytes of the text of memo `field` of `record`, from the record alone
  // (0 for null or empty); nothing is read or checked.
  static std::uint32_t TextLength(const FieldDesc& field, const std::uint8_t* record);

  // The text of memo `field` of `record` in pieces of at most kPieceSize
  // bytes, handed to `piece` in order, after the checks of Locate: a memo
  // kept in a block of its own is read piece by piece into a buffer of one
  // piece and never held whole; one in the record or in a sub-allocated
  // block comes in one piece. What is wrong otherwise, also when a piece
  // after the first cannot be read (the pieces before it were given).
  static constexpr std::size_t kPieceSize = std::size_t{64} << 10;  // a multiple of the cipher's unit
  using PieceFn = std::function<void(const std::uint8_t* text, std::size_t length)>;
  std::optional<EDBEngineError> ReadPieces(const FieldDesc& field, const std::uint8_t* record, std::int64_t recNo,
                                           const std::string& tableContext, const PieceFn& piece);

 private:
  std::optional<EDBEngineError> ReadRange(std::uint64_t offset, std::size_t n);

  std::unique_ptr<RandomAccessFile> file_;
  std::string path_;
  std::uint32_t encryption_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace paradox
