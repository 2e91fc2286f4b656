/*
 * Writes and reads the map file as plain text. WriteMapFile prints the header with the entry count
 * and face count, then one line per entry, and succeeds only if every write and the close succeed.
 * ReadMapFile loads the whole file, strips a UTF-8 byte order mark, checks the header prefix and
 * its two counts, then parses each non-blank line and requires exactly n1 of them. On any failure,
 * error names the problem (with its line number where one applies) and entries is cleared. n1 and
 * f2 stay set once the header has been accepted.
 */
#include "io/map_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/text_scanner.h"

namespace {

constexpr const char* kHeader = "# kelvarino map 1";
// Serves both as the floor for a single weight and as the allowed distance of the weight sum from
// 1.
constexpr double kWeightTolerance = 1e-6;
// More vertices than any mesh this program loads in memory; a header above it is not a map.
constexpr long kMaxCount = 200000000;

std::string AtLine(long line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

bool WriteMapFile(const std::string& path, int faces2, const std::vector<MapEntry>& entries) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = std::fprintf(f, "%s %zu %d\n", kHeader, entries.size(), faces2) > 0;
    for (const MapEntry& e : entries)
        ok = std::fprintf(f, "%d %.12g %.12g %.12g\n", e.face, e.b[0], e.b[1], e.b[2]) > 0 && ok;
    // fclose flushes the buffered output, so a failure there also counts.
    return std::fclose(f) == 0 && ok;
}

bool ReadMapFile(const std::string& path, int& n1, int& f2, std::vector<MapEntry>& entries, std::string& error) {
    entries.clear();
    std::string data;
    if (!LoadWholeFile(path.c_str(), data)) {
        error = "cannot read " + path;
        return false;
    }
    TextScanner scan(data.data(), data.data() + data.size());
    std::string_view line;
    long number = 1;
    if (!scan.NextLine(line)) {
        error = "empty file";
        return false;
    }
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
        line.remove_prefix(3);
    const size_t headerLength = std::strlen(kHeader);
    // The check uses <= because the two counts must follow the header text on the same line.
    if (line.size() <= headerLength || line.substr(0, headerLength) != kHeader) {
        error = AtLine(number, "not a map file (expected \"" + std::string(kHeader) + " <n1> <f2>\")");
        return false;
    }
    {
        const std::string rest(line.substr(headerLength));
        char* end = nullptr;
        errno = 0;
        const long a = std::strtol(rest.c_str(), &end, 10);
        const char* p = end;
        // The second number is parsed from where the first ended. For example, " 5 7" gives a=5
        // and b=7; if end equals p, the second number is missing.
        const long b = std::strtol(p, &end, 10);
        while (end && *end && std::strchr(" \t\r", *end)) ++end;
        if (errno || end == p || (end && *end) || a < 1 || b < 1 || a > kMaxCount || b > kMaxCount) {
            error = AtLine(number, "the vertex and face counts must be positive numbers");
            return false;
        }
        n1 = static_cast<int>(a);
        f2 = static_cast<int>(b);
    }
    // The file's own size bounds what a real map of n1 lines needs (at least 8 bytes a line).
    if (static_cast<double>(n1) * 8 > static_cast<double>(data.size())) {
        error = "the file is too short for " + std::to_string(n1) + " vertices";
        return false;
    }
    entries.reserve(n1);
    std::string text;
    while (scan.NextLine(line)) {
        ++number;
        text.assign(line);
        const char* p = text.c_str();
        while (*p && std::strchr(" \t\r", *p)) ++p;
        // Blank lines are skipped without counting toward n1, but the line number still advances.
        if (!*p) continue;  // blank line
        if (static_cast<long>(entries.size()) == n1) {
            error = AtLine(number, "more lines than the " + std::to_string(n1) + " vertices of the header");
            entries.clear();
            return false;
        }
        MapEntry e;
        char* end = nullptr;
        errno = 0;
        const long face = std::strtol(p, &end, 10);
        bool ok = end != p && errno == 0 && face >= 1 && face <= f2;
        double sum = 0.0;
        // Each weight is read from where the previous one ended, and the loop stops at the first
        // bad one.
        for (int k = 0; k < 3 && ok; ++k) {
            p = end;
            e.b[k] = std::strtod(p, &end);
            ok = end != p && std::isfinite(e.b[k]) && e.b[k] >= -kWeightTolerance;
            sum += e.b[k];
        }
        if (ok) {
            while (*end && std::strchr(" \t\r", *end)) ++end;
            ok = *end == '\0';
        }
        // For example, "4 0.5 0.25 0.25" passes, while weights summing to 0.9 are rejected.
        if (!ok || std::fabs(sum - 1.0) > kWeightTolerance) {
            error = AtLine(number, "expected a face of model 2 (1.." + std::to_string(f2) +
                                       ") and three weights that are not negative and sum to 1");
            entries.clear();
            return false;
        }
        e.face = static_cast<int>(face);
        entries.push_back(e);
    }
    if (static_cast<long>(entries.size()) != n1) {
        error = "the file holds " + std::to_string(entries.size()) + " vertices, the header says " +
                std::to_string(n1);
        entries.clear();
        return false;
    }
    return true;
}
