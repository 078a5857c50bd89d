// Saving a document: line breaks made CR LF, the file created anew, one write.
#pragma once

#include <string>
#include <string_view>

// Fails with EFCreateError "Cannot create file <path>" when the file cannot be
// created (an existing file then stays as it was), and with EWriteError
// "Stream write error" when not all of it could be written.
void SaveDocument(std::string_view text, const std::string& path);
