// The start every format reader's load shares: the name, the file's bytes, the tag and version at
// its head, and the messages of a version the reader does not read. Each gives the message box or
// log line the readers have always given, so a load reads the same whichever format it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// False, with the message box "ファイル名が指定されていません。", for a null or empty name.
bool FormatLoad_NameGiven(const char* path);
// Reads the whole file into out. False, with the log line "<path> を開くことができませんでした。",
// when it does not open or cannot be read (a null path is false without a line).
bool FormatLoad_Bytes(const char* path, std::vector<uint8_t>* out);
// True when the file begins with the letters of tag ("KZB").
bool FormatLoad_Tagged(const std::vector<uint8_t>& bytes, const char* tag);
// The int32 version stored after the file's tag of tagBytes bytes (3 "KZP", 4 "KZE "). False,
// version unchanged, when the file is too short to hold it.
bool FormatLoad_Version(const std::vector<uint8_t>& bytes, size_t tagBytes, int32_t* version);
// The message box for a file that is not of the format: "<path> は、<format>形式ではありません。".
void FormatLoad_NotFormat(const char* format, const char* path);
// The message boxes for a file older or newer than the reader reads, for the format named (as
// the message writes it, "KZB", "ＭＡＰ２"): "<format>形式のバージョンが古いので..." with the path.
void FormatLoad_TooOld(const char* format, const char* path);
void FormatLoad_TooNew(const char* format, const char* path);
// A reader's message box about a file it does not read, its text formatted as printf formats it
// ("KZC形式のバージョン %d には対応していません。\n\n%s"): the one door of the messages above.
[[gnu::format(printf, 1, 2)]] void FormatLoad_Message(const char* format, ...);
