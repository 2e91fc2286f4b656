/*
 * Reads the statistical shape database from five whitespace-separated text files and checks that
 * their sizes agree. ReadWordLines turns a file into rows of words. ReadMatrix demands rows of
 * real numbers that all have the same length, and ReadVector flattens all words through a parser
 * the caller passes in. StatDatabase::Load reads R, e, PC, Mean and F in that order and stops at
 * the first file that fails or disagrees with one read before it. Nothing is stored in the struct
 * until all five files have passed.
 */
#include "io/database_files.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kernel/console.h"

namespace {

// Splits a file into lines of blank-separated words; blank lines are dropped (a trailing newline
// or an empty last line must not count as a row).
bool ReadWordLines(const std::string& path, std::vector<std::vector<std::string>>& lines, bool& opened) {
    std::ifstream in(path);
    // opened lets callers tell a file that could not be opened from one that failed while being
    // read; both cases return false.
    opened = static_cast<bool>(in);
    if (!opened) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty()) lines.push_back(std::move(row));
    }
    // Reaching the end of the file sets eof and fail but not bad, so a normal end returns true and
    // only a stream error returns false.
    return !in.bad();
}

bool ParseDouble(const std::string& word, double& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(word.c_str(), &end);
    // Rejects an empty word, trailing characters and non-finite values: "1.5x" stops at 'x' and
    // fails, and "1e999" overflows to infinity and fails too.
    return end != word.c_str() && *end == '\0' && std::isfinite(v);
}

bool ParseInt(const std::string& word, int& v) {
    char* end = nullptr;
    errno = 0;
    long l = std::strtol(word.c_str(), &end, 10);
    // The long result is checked against int so that a word such as "3000000000" fails instead of
    // wrapping where long is wider than int.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || l < INT_MIN || l > INT_MAX) return false;
    v = static_cast<int>(l);
    return true;
}

// A matrix file: every non-blank line one row with the same number of words.
bool ReadMatrix(const std::string& path, std::vector<double>& out, int& rows, int& cols, std::string& why) {
    std::vector<std::vector<std::string>> lines;
    bool opened = false;
    if (!ReadWordLines(path, lines, opened)) {
        why = opened ? "cannot be read" : "cannot be opened";
        return false;
    }
    if (lines.empty()) {
        why = "is empty";
        return false;
    }
    rows = static_cast<int>(lines.size());
    // The first row fixes the column count that every other row must match; with rows "1 2 3" and
    // "4 5" the error names row 2.
    cols = static_cast<int>(lines[0].size());
    out.reserve(size_t(rows) * cols);
    for (int r = 0; r < rows; ++r) {
        if (static_cast<int>(lines[r].size()) != cols) {
            why = "has rows of different lengths (row " + std::to_string(r + 1) + ")";
            return false;
        }
        for (const std::string& w : lines[r]) {
            double v;
            if (!ParseDouble(w, v)) {
                why = "holds \"" + w + "\", not a number";
                return false;
            }
            out.push_back(v);
        }
    }
    return true;
}

// A vector file: all words of the file in order, whatever the line breaks.
template <class T, class Parse>
bool ReadVector(const std::string& path, std::vector<T>& out, Parse parse, std::string& why) {
    std::vector<std::vector<std::string>> lines;
    bool opened = false;
    if (!ReadWordLines(path, lines, opened)) {
        why = opened ? "cannot be read" : "cannot be opened";
        return false;
    }
    for (const auto& row : lines) {
        for (const std::string& w : row) {
            T v;
            if (!parse(w, v)) {
                why = "holds \"" + w + "\", not a number of the expected kind";
                return false;
            }
            out.push_back(v);
        }
    }
    // The check comes after reading because blank lines are dropped, so a file of only blank lines
    // counts as empty too.
    if (out.empty()) {
        why = "is empty";
        return false;
    }
    return true;
}

}  // namespace

bool StatDatabase::Load(const std::string& folder) {
    // Once loaded, the database is not read again, even when folder differs from the first call.
    if (m_bDatabaseLoaded) return true;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    auto fail = [&](const char* file, const std::string& why) {
        printf("ERROR: database file %s/%s %s\n", dir.c_str(), file, why.c_str());
        NotifyUser("cannot read database!");
        return false;
    };
    // Everything is read into locals and moved into the members only after every check has passed,
    // so a failure leaves the struct as it was.
    std::vector<double> r, e, pc, mean;
    std::vector<int> fv;
    int rows = 0, cols = 0, pcRows = 0, pcCols = 0;
    std::string why;
    if (!ReadMatrix(dir + "/R.txt", r, rows, cols, why)) return fail("R.txt", why);
    if (!ReadVector(dir + "/e.txt", e, ParseDouble, why)) return fail("e.txt", why);
    // Example: an R.txt of 4 lines of 6 words gives rows 4 and cols 6, so e.txt must hold exactly
    // 4 numbers, laid out on any lines.
    if (static_cast<int>(e.size()) != rows)
        return fail("e.txt", "holds " + std::to_string(e.size()) + " values, R.txt has " +
                                 std::to_string(rows) + " rows");
    if (!ReadMatrix(dir + "/PC.txt", pc, pcRows, pcCols, why)) return fail("PC.txt", why);
    // PC shares R's column count but may have any number of rows, and that row count fixes the
    // length of Mean.txt.
    if (pcCols != cols)
        return fail("PC.txt",
                    "has " + std::to_string(pcCols) + " columns, R.txt has " + std::to_string(cols));
    if (!ReadVector(dir + "/Mean.txt", mean, ParseDouble, why)) return fail("Mean.txt", why);
    if (static_cast<int>(mean.size()) != pcRows)
        return fail("Mean.txt", "holds " + std::to_string(mean.size()) + " values, PC.txt has " +
                                    std::to_string(pcRows) + " rows");
    // F.txt holds integers and is matched against no other size; its word count becomes m_nDbFNum.
    if (!ReadVector(dir + "/F.txt", fv, ParseInt, why)) return fail("F.txt", why);
    m_dbR = std::move(r);
    m_dbE = std::move(e);
    m_dbPC = std::move(pc);
    m_dbMean = std::move(mean);
    m_dbF = std::move(fv);
    m_nDbRows = rows;
    m_nDbCols = cols;
    m_nDbPCRows = pcRows;
    m_nDbFNum = static_cast<int>(m_dbF.size());
    m_bDatabaseLoaded = 1;
    return true;
}
