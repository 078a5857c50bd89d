// A table whose document is far larger than its files: a one-column memo
// table ("Note") whose `records` records all point at one memo of
// `memoBytes` 'x' bytes, in a memo file that is a hole after the memo's
// first unit (where holes can be punched). Its document holds the memo once
// per record: 16 MiB x 1,000 records is a document of 16.8 GB from files of
// 16 MiB that take a few kilobytes of disk.
#pragma once

#include <cstddef>
#include <string>

// Writes `dbPath` and its .MB file beside it.
void WriteRepeatedMemoTable(const std::string& dbPath, int records, std::size_t memoBytes);
