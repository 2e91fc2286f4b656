#pragma once
// Pairing patches of the two models by their corner feature points.

// The rotation r for which b[(r + j) % n] == a[j] for every j: the same corner slots in the same
// cyclic order. -1 when there is none. n is the number of corners (3 or 4).
inline int CyclicRotation(const int* a, const int* b, int n) {
    for (int r = 0; r < n; ++r) {
        bool same = true;
        for (int j = 0; j < n && same; ++j) same = b[(r + j) % n] == a[j];
        if (same) return r;
    }
    return -1;
}
