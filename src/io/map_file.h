#pragma once
// The map file: where every vertex of model 1 lands on model 2, independent of the refined meshes
// a run leaves behind. Text, first line "# kelvarino map 1 <n1> <f2>" (vertices of model 1 and
// faces of model 2 as read), then one line per vertex of model 1 in its file order:
// "<face> <b1> <b2> <b3>", the 1-based face of model 2 as read that holds the image and the
// barycentric weights of the image in that triangle (sum 1), written with 12 significant digits.

#include <string>
#include <vector>

struct MapEntry {
    int face = 0;  // 1-based face of model 2 as read
    double b[3] = {0.0, 0.0, 0.0};
};

// False when the file cannot be written completely.
bool WriteMapFile(const std::string& path, int faces2, const std::vector<MapEntry>& entries);

// Reads and checks a map file: the header, one line of four numbers per vertex, faces within
// 1..f2, weights finite, none below -1e-6, summing to 1 within 1e-6. On failure error says what
// is wrong and where (line number); nothing is returned then.
bool ReadMapFile(const std::string& path, int& n1, int& f2, std::vector<MapEntry>& entries, std::string& error);
