#pragma once
// Reading helpers of the file readers. A file is loaded into memory once and parsed straight
// from the buffer with the rules of formatted C input (%d, %f, %s), but without a scanf call per
// number and without ever looking past the end of the buffer.

#include <cstddef>
#include <string>
#include <string_view>

// Input files larger than this are refused: no mesh this program can work on comes near it, and
// a runaway size must not take the machine's memory.
inline constexpr long long kMaxInputFileBytes = 2LL << 30;

// True when path names a regular file of at most kMaxInputFileBytes. Otherwise prints why on the
// console ("ERROR: ... is not a regular file") and returns false, without opening the file: a
// FIFO would block the open, a device (/dev/zero) would never end.
bool IsReadableInputFile(const char* path);

// Loads the whole file into data. False when the file cannot be opened or read, or is refused by
// IsReadableInputFile; data is then empty.
bool LoadWholeFile(const char* path, std::string& data);

// Asks the kernel to back the whole 2 MB pages inside [p, p + bytes) with huge pages. For large
// read buffers that are about to be filled: one page fault per 2 MB instead of one per 4 KB,
// which is most of the cost of filling them. Harmless where the kernel does not offer it.
void AdviseHugePages(const void* p, size_t bytes);

// The position after a UTF-8 byte order mark at p, or p when there is none.
const char* SkipByteOrderMark(const char* p, const char* end);

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline bool IsSpace(char c) { return IsBlank(c) || c == '\n'; }

// A number as %f reads it (sign, decimal or exponent form, inf, nan) starting exactly at p
// (no whitespace skipped). Returns the position after it, or null when none starts there.
// Values beyond the float range become +-inf or 0, as strtof makes them.
const char* ParseFloat(const char* p, const char* end, float& value);
// An integer as %d reads it starting exactly at p; null when there is none or it does not fit.
const char* ParseInt(const char* p, const char* end, int& value);

// Token reader over [begin, end). With hashComments a '#' where a token could start runs to
// the end of its line and counts as whitespace.
class TextScanner {
public:
    TextScanner(const char* begin, const char* end, bool hashComments = false)
        : m_pos(begin), m_end(end), m_bHashComments(hashComments) {}

    void SkipSpace();
    bool AtEnd() {
        SkipSpace();
        return m_pos == m_end;
    }
    // Each skips whitespace first; on failure the position stays at the offending token.
    bool ReadInt(int& value);
    bool ReadFloat(float& value);
    bool ReadWord(std::string_view& word);
    // Moves to just after the next line end (or to the end of the buffer).
    void SkipLine();
    // The text up to the next line end, without it; moves past the line end. False at the end.
    bool NextLine(std::string_view& line);

    const char* Position() const { return m_pos; }

private:
    const char* m_pos;
    const char* m_end;
    bool m_bHashComments;
};
