#pragma once
// The statistical shape database: two real matrices, two real vectors and one integer vector read
// from five text files (R.txt, e.txt, PC.txt, Mean.txt, F.txt) in one folder. The sizes are not
// stored anywhere: rows and columns of R and PC are their files' lines and words per line, the
// length of F its word count; e.txt must then hold one value per row of R and Mean.txt one per
// row of PC.

#include <string>
#include <vector>

struct StatDatabase {
    unsigned char m_bDatabaseLoaded = 0;
    std::vector<double> m_dbR;     // m_nDbRows x m_nDbCols, row-major
    std::vector<double> m_dbE;     // m_nDbRows
    std::vector<double> m_dbPC;    // m_nDbPCRows x m_nDbCols, row-major
    std::vector<double> m_dbMean;  // m_nDbPCRows
    std::vector<int> m_dbF;        // m_nDbFNum
    int m_nDbFNum = 0;
    int m_nDbPCRows = 0;
    int m_nDbRows = 0;
    int m_nDbCols = 0;

    // Loads the five files from folder once; later calls after a success do nothing and return
    // true. A missing file or files that disagree (ragged rows, counts that do not match, words
    // that are not numbers) leave everything unloaded, print an ERROR line and show the message
    // box "cannot read database!"; the load can then be repeated.
    bool Load(const std::string& folder = "data");
};
