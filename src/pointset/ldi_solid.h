#pragma once
// Layered depth-normal solids: three orthogonal families of parallel rays on a square n x n grid,
// each ray holding the depths where it crosses the surface with the surface normal there. Read
// from LDN files, drawn as short normal strokes and converted into a point set with normals.

#include <memory>
#include <vector>

#include "mesh/gl_entity.h"

class KBody;

struct LDISolidNode {
    virtual ~LDISolidNode() = default;
    double m_depth = 0.0;  // along the ray, from the grid origin plane
    double m_normal[3] = {0, 0, 0};
    LDISolidNode* m_pNext = nullptr;  // next sample of the same ray
};

class LDISolid {
public:
    LDISolid() = default;
    virtual ~LDISolid();
    LDISolid(const LDISolid&) = delete;
    LDISolid& operator=(const LDISolid&) = delete;

    int m_nRes = 0;                            // grid resolution n (0 = empty)
    std::vector<LDISolidNode*> m_rayHeads[3];  // x, y, z rays; ray (i, j) at i * n + j; owned
    std::vector<int> m_rayCounts[3];
    double m_origin[3] = {0, 0, 0};
    double m_spacing = 0.0;

    // Frees every sample, then gives each family n x n empty rays.
    void Resize(int n);
    // Position of a sample of ray (i, j) of family (0 x, 1 y, 2 z).
    void SamplePosition(int family, int i, int j, double depth, double out[3]) const;
    long long SampleCount() const;
    // Exchanges the whole content with other (used to commit a fully read file at once).
    void Swap(LDISolid& other);

private:
    void FreeSamples();
};

class LDISolidBody : public GLEntity {
public:
    explicit LDISolidBody(LDISolid* solid = nullptr);  // takes the solid (a new one when null)
    ~LDISolidBody() override;

    LDISolid* m_pSolid = nullptr;  // owned
    double m_range = 0.0;          // 100 ray spacings, set once a file was read

    void drawProfile() override;  // one stroke per sample along half a spacing of its normal
    float GetRange() override { return static_cast<float>(m_range); }
};

// Reads an LDN file into solid. On success returns true and replaces the solid's content. A file
// that cannot be opened prints "LDNI File Import Error!\n"; a truncated or inconsistent one (bad
// resolution, counts beyond the file's end, non-finite numbers) prints an ERROR line. Either way
// the solid is left as it was and false is returned.
bool ReadLDN(const char* path, LDISolid* solid);
// Same, filling the body's solid and setting its range.
bool ReadLDN(const char* path, LDISolidBody* body);

// Total number of samples over every ray of the three families.
long long GetSampleCount(const LDISolidBody* body);

// New body appended to entityList holding one node per sample (x-ray samples of (i, j), then its
// y-ray, then its z-ray samples, for i, j in row order), each with the sample's normal. No edges
// or faces. Returns the body, or null (nothing appended) when body has no solid.
KBody* ConvertToPointSet(const LDISolidBody* body, std::vector<std::unique_ptr<KBody>>& entityList);
