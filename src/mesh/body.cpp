#include "mesh/body.h"

#include "mesh/mesh_patch.h"

void PathSlot::Reset() {
    for (int k = 0; k < kMaxPaths; ++k) {
        m_candidatePaths[k].RemoveAll();
        m_paths[k].RemoveAll();
        m_flags[k] = 0;
    }
    m_nPathNum = 0;
}

KBody::KBody() : m_pPatch(new KMeshPatch) {}

KBody::KBody(KModelView* view) : m_pPatch(new KMeshPatch), m_pView(view) {}

KBody::~KBody() {
    m_pPatch->ClearAll();
    delete m_pPatch;
}
