/*
 * Converts a whole text with one iconv call into a buffer sized beforehand, then cuts the buffer
 * to what was written.
 */
#include "support/Iconv.h"

#include <iconv.h>

#include <stdexcept>

std::string IconvText(const std::string& to, const std::string& from, std::string_view text) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv from " + from + " to " + to);
  // Four output bytes per input byte and 16 spare, so a 3-byte text gets 28.
  std::string in(text), out(text.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  if (converted == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv from " + from + " to " + to + " failed");
  out.resize(out.size() - outLeft);
  return out;
}
