// Writing the folder of an alias into the engine's aliases file (the first
// use of the program, when the alias is not set up yet).
//
// Everything else in the file stays byte for byte (WithAliasPath in
// db/Aliases.h). The file is written whole beside the old one, every write
// and the fsync checked, and renamed over it (posix::ReplaceFile), so a
// failure leaves the old file byte for byte as it was; its folders are made
// when missing. Right before the rename the file is read again: when another
// program changed it since it was read (another file in its place, another
// size, mode, time or content), the new text is dropped and made again from
// what the file holds now, so nothing that program wrote is lost. An existing
// file keeps its mode; a new one gets 0600, since an alias may hold a login's
// password hash. A symbolic link is followed: the file it leads to is written
// and the link stays.
#pragma once

#include <functional>
#include <string>

// Sets the PATH of `aliasName` in the aliases file `filePath` to `folder`.
// Fails with Exception "Cannot write the aliases file <file>: <reason>" (also
// when the file cannot be read, or keeps changing over five reads), or,
// for a folder whose name a PATH line cannot hold (a line break, blanks at
// either end), "The folder <folder> cannot be kept in the aliases file <file>:
// its name has a line break or blanks at either end".
// `beforeReplacing` (for tests) runs each time the new text is whole on disk,
// before the file is read again to see whether it changed.
void SaveAliasPath(const std::string& filePath, const std::string& aliasName, const std::string& folder,
                   const std::function<void()>& beforeReplacing = {});
