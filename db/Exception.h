// Failures of every layer are exceptions that carry one message text.
//
// `Exception` is the root of the program's own failures; the application's
// error box shows `what()` of whatever reaches it. Messages are single-byte
// texts in the Windows-1252 code page.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A file could not be created ("Cannot create file %s").
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A file was created but not all of its bytes could be written ("Stream write error").
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// A property was given a value outside its range ("%s property out of range").
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
