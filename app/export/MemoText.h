// The get-text handler of memo fields: a memo cell carries the memo's whole
// text, a long one read from the memo file and written piece by piece.
#pragma once

#include <string>

class TDataSet;
class TField;
class TTextPieces;

// A class with no data, never instantiated: its one method is bound as a
// field's OnGetText handler with no object behind it.
class TFieldGetTextEventHost {
 public:
  TFieldGetTextEventHost() = delete;

  // Sets `Text` to the whole value of the memo field `Sender` (empty for a
  // null memo), whatever `DisplayText` says.
  static void GetMemoText(TField& Sender, std::string& Text, bool DisplayText);
  // The same text in pieces when its dataset reads it so (a memo longer
  // than a piece of its file); false, and nothing given, otherwise.
  static bool GetMemoTextPieces(TField& Sender, TTextPieces& Pieces);
};

// Binds GetMemoText, and GetMemoTextPieces beside it, to every ftMemo field
// of the open `dataSet`, in column order; no other field gets a handler.
void BindMemoText(TDataSet& dataSet);
