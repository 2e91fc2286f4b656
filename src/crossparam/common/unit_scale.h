#pragma once
// The stages carry a few absolute tolerances (lengths below 1e-8 are degenerate, ...) tuned for
// models of about unit size. A pair far from that size is brought near it for the run by a power
// of two, which scales every coordinate exactly, and put back afterwards, so that a model gives
// the same result at any scale. Pairs already near unit size are not touched at all.

class KMeshPatch;

class UnitScale {
public:
    // Scales both meshes (m_coord, m_sourceCoord, m_mappedCoord) by 2^k, k chosen so that the
    // larger bounding box diagonal lands between 1/2 and 2; nothing when it lies between 1/64
    // and 64 already, or a mesh is missing.
    UnitScale(KMeshPatch* model1, KMeshPatch* model2);
    ~UnitScale() { Restore(); }
    UnitScale(const UnitScale&) = delete;
    UnitScale& operator=(const UnitScale&) = delete;

    // Puts the meshes back at their own size (nodes inserted meanwhile included); once.
    void Restore();
    int Exponent() const { return m_exponent; }

private:
    KMeshPatch* m_meshes[2];
    int m_exponent = 0;
};
