/*
 * Loads input files into memory and parses them as text. LoadWholeFile refuses special files and
 * files over kMaxInputFileBytes, then reads the bytes into a string. TextScanner walks the range
 * [m_pos, m_end) of such a buffer and skips whitespace before each number or word, plus '#'
 * comments when m_bHashComments is set. ParseInt and ParseFloat need no null terminator; they
 * return the position after the number, or null on failure, and write value only on success.
 */
#include "io/text_scanner.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool IsReadableInputFile(const char* path) {
    if (!path) return false;
    struct stat st {};
    // A file that does not exist is the caller's "cannot open" case.
    if (stat(path, &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) {
        std::printf("ERROR: %s is not a regular file; it is not read\n", path);
        return false;
    }
    if (st.st_size > kMaxInputFileBytes) {
        std::printf("ERROR: %s is larger than %lld bytes; it is not read\n", path, kMaxInputFileBytes);
        return false;
    }
    return true;
}

bool LoadWholeFile(const char* path, std::string& data) {
    data.clear();
    if (!path || !IsReadableInputFile(path)) return false;
    FILE* fp = std::fopen(path, "rb");
    if (!fp) return false;
    struct stat st {};
    size_t used = 0;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const size_t size = static_cast<size_t>(std::min<long long>(st.st_size, kMaxInputFileBytes));
        data.reserve(size);
        // The advice is given on the reserved but untouched buffer, before resize fills it with
        // zeros.
        AdviseHugePages(data.data(), size);
        data.resize(size);
        used = std::fread(data.data(), 1, data.size(), fp);
    }
    // Whatever the size said (a file still growing), read on to the end, never past the cap; the
    // buffer grows only when a byte is actually there, so a file read whole at its size is not
    // copied again.
    while (!std::ferror(fp)) {
        if (used >= static_cast<size_t>(kMaxInputFileBytes)) {
            std::printf("ERROR: %s grew beyond %lld bytes while being read; it is not read\n", path,
                        kMaxInputFileBytes);
            std::fclose(fp);
            std::string().swap(data);
            return false;
        }
        const int c = std::fgetc(fp);
        if (c == EOF) break;
        // Grows only when fewer than 65536 bytes are free: a file sized at 100000 that turns out
        // longer gets a 215536-byte buffer, never more than the cap.
        if (data.size() - used < 65536)
            data.resize(std::min<size_t>(used + 65536 + data.size() / 2, kMaxInputFileBytes));
        data[used++] = static_cast<char>(c);
        // After the probed byte, one bulk fread fills the rest of the spare room.
        used += std::fread(data.data() + used, 1, data.size() - used, fp);
    }
    bool ok = !std::ferror(fp);
    std::fclose(fp);
    // On a read error the data is emptied, matching the false return.
    data.resize(ok ? used : 0);
    return ok;
}

void AdviseHugePages(const void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Begin rounds up and end rounds down to 2 MiB, so only whole huge pages inside the range are
    // advised: p = 0x1F0000 with 0x400000 bytes advises 0x200000 up to 0x400000.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

const char* SkipByteOrderMark(const char* p, const char* end) {
    // The three bytes are the UTF-8 byte order mark; a buffer shorter than three bytes is returned
    // unchanged.
    if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        return p + 3;
    return p;
}

const char* ParseFloat(const char* p, const char* end, float& value) {
    const char* s = p;
    // from_chars takes no '+'; %f does, but not "+-".
    if (s < end && *s == '+') {
        ++s;
        if (s < end && *s == '-') return nullptr;
    }
    if (s == end) return nullptr;
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(s, end, v, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return nullptr;
    if (ec == std::errc::result_out_of_range) {
        // Rare: let strtof give the saturated or underflowed value %f would give.
        std::string text(p, ptr);
        v = std::strtof(text.c_str(), nullptr);
    }
    value = v;
    return ptr;
}

const char* ParseInt(const char* p, const char* end, int& value) {
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    if (s == end || *s < '0' || *s > '9') return nullptr;
    long long v = 0;
    // The negative limit is 2147483648, so INT_MIN itself parses; checking after each digit keeps
    // v within long long, and an unsigned "2147483648" is rejected.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; s < end && *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > limit) return nullptr;
    }
    value = static_cast<int>(negative ? -v : v);
    return s;
}

void TextScanner::SkipSpace() {
    while (m_pos < m_end) {
        if (IsSpace(*m_pos)) {
            ++m_pos;
        } else if (m_bHashComments && *m_pos == '#') {
            SkipLine();
        } else {
            break;
        }
    }
}

bool TextScanner::ReadInt(int& value) {
    // Skipped whitespace and comments stay consumed even when no number follows; m_pos moves past
    // the number only on success.
    SkipSpace();
    const char* next = ParseInt(m_pos, m_end, value);
    if (!next) return false;
    m_pos = next;
    return true;
}

bool TextScanner::ReadFloat(float& value) {
    SkipSpace();
    const char* next = ParseFloat(m_pos, m_end, value);
    if (!next) return false;
    m_pos = next;
    return true;
}

bool TextScanner::ReadWord(std::string_view& word) {
    SkipSpace();
    const char* start = m_pos;
    while (m_pos < m_end && !IsSpace(*m_pos)) ++m_pos;
    word = std::string_view(start, static_cast<size_t>(m_pos - start));
    // At the end of the input the word is empty and false is returned; a '#' does not end a word.
    return m_pos != start;
}

void TextScanner::SkipLine() {
    const void* nl = std::memchr(m_pos, '\n', static_cast<size_t>(m_end - m_pos));
    m_pos = nl ? static_cast<const char*>(nl) + 1 : m_end;
}

bool TextScanner::NextLine(std::string_view& line) {
    if (m_pos == m_end) return false;
    const char* start = m_pos;
    const void* nl = std::memchr(m_pos, '\n', static_cast<size_t>(m_end - m_pos));
    const char* stop = nl ? static_cast<const char*>(nl) : m_end;
    line = std::string_view(start, static_cast<size_t>(stop - start));
    // The line excludes the '\n' but keeps a '\r' before it; a last line without a newline is
    // still returned, and a trailing newline yields no extra empty line.
    m_pos = nl ? stop + 1 : m_end;
    return true;
}
