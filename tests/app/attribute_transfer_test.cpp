// Model 2's texture coordinates and normals carried over to model 1 by the Final Result and the
// blend export, with a stand-in method whose images lie on model 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/blend.h"
#include "app/blend_export.h"
#include "app/command_ids.h"
#include "support/sample_runs.h"

using sample_runs::Lines;

namespace {

class MappedStandIn : public CrossParameterizationMethod {
public:
    void Run(int[2][kFeatureSlotNum]) override {}
    void Clear() override {}
    bool HasMapping() const override { return true; }
    const char* Name() const override { return "stand-in"; }
    const RunReport& LastReport() const override { return m_report; }

private:
    RunReport m_report;
};

// The planar projection model 2's texture coordinates follow; faces below z = 0 have theirs moved
// by one in u, so every vertex on z = 0 is a seam.
constexpr double kScale = 0.25;
void Projection(const double p[3], bool below, double uv[2]) {
    uv[0] = 0.5 + kScale * p[0] + (below ? 1.0 : 0.0);
    uv[1] = 0.5 + kScale * p[1];
}

// An octahedron with one vt and one vn line per face corner: the projection above and the
// face's own normal (flat shading, so every vertex is a normal seam).
std::string OctahedronWithAttributes() {
    KMeshPatch octa;
    shapes::MakeOctahedron(octa);
    std::ostringstream v, vt, vn, f;
    v.precision(17);
    vt.precision(17);
    vn.precision(17);
    for (KMeshNode* n : Items<KMeshNode>(octa.m_nodeList))
        v << "v " << n->m_coord[0] << ' ' << n->m_coord[1] << ' ' << n->m_coord[2] << '\n';
    int corner = 0;
    for (KMeshFace* face : Items<KMeshFace>(octa.m_faceList)) {
        const bool below = face->m_center[2] < 0.0;
        f << 'f';
        for (int k = 1; k <= 3; ++k) {
            const KMeshNode* n = face->GetNode(k);
            double uv[2];
            Projection(n->m_coord, below, uv);
            vt << "vt " << uv[0] << ' ' << uv[1] << '\n';
            vn << "vn " << face->m_plane[0] << ' ' << face->m_plane[1] << ' ' << face->m_plane[2] << '\n';
            ++corner;
            f << ' ' << n->m_nIndex << '/' << corner << '/' << corner;
        }
        f << '\n';
    }
    return v.str() + vt.str() + vn.str() + f.str();
}

std::vector<std::vector<double>> Numbers(const std::vector<std::string>& lines, const std::string& word) {
    std::vector<std::vector<double>> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string w;
        in >> w;
        if (w != word) continue;
        std::vector<double> values;
        for (double x; in >> x;) values.push_back(x);
        out.push_back(values);
    }
    return out;
}

class AttributeTransferTest : public AppTest {
protected:
    // Model 1 an icosphere; each vertex's image is its central projection onto model 2 (the
    // octahedron |x| + |y| + |z| = 1), as a run would leave it. One node added after the loaded
    // ones, as runs add them.
    void SetUp() override {
        AppTest::SetUp();
        frame().LoadModel(WriteModel("m1.obj", [](KMeshPatch& m) { shapes::MakeIcosphere(m, 2); }));
        frame().LoadModel(WriteText("m2.obj", OctahedronWithAttributes()));
        ASSERT_EQ(doc().GetBodyCount(), 2);
        ASSERT_TRUE(frame().m_model2Faces.attributes);
        loaded_ = mesh(0).GetNodeCount();
        mesh(0).AddNode(0.1, 0.2, 0.3);
        for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList)) {
            const double* p = n->m_coord;
            const double l1 = std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]);
            for (int c = 0; c < 3; ++c) {
                n->m_sourceCoord[c] = p[c];
                n->m_mappedCoord[c] = p[c] / l1;
            }
        }
        for (KMeshNode* n : Items<KMeshNode>(mesh(1).m_nodeList))
            for (int c = 0; c < 3; ++c) n->m_sourceCoord[c] = n->m_coord[c];
        frame().m_pDirectMethod = std::make_unique<MappedStandIn>();
    }

    std::vector<std::string> ExportFinalResult(const std::string& name) {
        host_.QueueAnswer(Path(name));
        EXPECT_TRUE(app_->Execute(ID_EXPORT_FINAL_RESULT));
        EXPECT_TRUE(host_.m_messages.empty());
        return Lines(Path(name));
    }

    // The images of the loaded nodes of model 1, in file order.
    std::vector<const KMeshNode*> Images() {
        std::vector<const KMeshNode*> out;
        for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList))
            if (static_cast<int>(out.size()) < loaded_) out.push_back(n);
        return out;
    }

    int loaded_ = 0;
};

}  // namespace

TEST_F(AttributeTransferTest, FinalResultCarriesTheProjectionAndTheFaceNormalsAtTheImages) {
    const std::vector<std::string> lines = ExportFinalResult("result.obj");
    const auto vt = Numbers(lines, "vt");
    const auto vn = Numbers(lines, "vn");
    const std::vector<const KMeshNode*> images = Images();
    ASSERT_EQ(vt.size(), images.size());
    ASSERT_EQ(vn.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const double* m = images[i]->m_mappedCoord;
        ASSERT_EQ(vt[i].size(), 2u);
        double above[2], below[2];
        Projection(m, false, above);
        Projection(m, true, below);
        // On z = 0 the image lies in faces of both sides: either side's corner values are right.
        const bool onSeam = std::fabs(m[2]) < 1e-9;
        const double* expected = m[2] < 0.0 && !onSeam ? below : above;
        if (onSeam && std::fabs(vt[i][0] - below[0]) < 1e-6) expected = below;
        EXPECT_NEAR(vt[i][0], expected[0], 1e-6) << "vertex " << i + 1;
        EXPECT_NEAR(vt[i][1], expected[1], 1e-6) << "vertex " << i + 1;
        // Inside a face the normal is that face's: (sign x, sign y, sign z) / sqrt 3.
        ASSERT_EQ(vn[i].size(), 3u);
        EXPECT_NEAR(vn[i][0] * vn[i][0] + vn[i][1] * vn[i][1] + vn[i][2] * vn[i][2], 1.0, 1e-6);
        if (std::fabs(m[0]) > 1e-9 && std::fabs(m[1]) > 1e-9 && std::fabs(m[2]) > 1e-9) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(vn[i][c], std::copysign(1.0 / std::sqrt(3.0), m[c]), 1e-6);
        }
    }
    // Faces name the vertex, its vt and its vn by one number.
    int faces = 0;
    for (const std::string& line : lines) {
        if (line.rfind("f ", 0) != 0) continue;
        ++faces;
        int a, b, c, d, e, f2, g, h, k;
        ASSERT_EQ(std::sscanf(line.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d", &a, &b, &c, &d, &e, &f2, &g, &h, &k), 9)
            << line;
        EXPECT_TRUE(a == b && b == c && d == e && e == f2 && g == h && h == k) << line;
    }
    EXPECT_EQ(faces, frame().m_pModel1Copy->GetFaceCount());
    // The blend carries the same attributes, whatever t.
    std::string why;
    ASSERT_TRUE(WriteBlendFile(frame(), 0.5, Path("blend.obj"), why)) << why;
    const std::vector<std::string> blend = Lines(Path("blend.obj"));
    EXPECT_EQ(Numbers(blend, "vt"), vt);
    EXPECT_EQ(Numbers(blend, "vn"), vn);
}

TEST_F(AttributeTransferTest, SwitchedOffTheFileIsTheOneWithoutAttributes) {
    const std::vector<std::string> with = ExportFinalResult("with.obj");
    frame().m_bTransferAttributes = false;
    const std::vector<std::string> without = ExportFinalResult("without.obj");
    // The same file with the attribute lines left out and every corner "i/i/i" written "i".
    std::vector<std::string> stripped;
    for (const std::string& line : with) {
        if (line.rfind("vt ", 0) == 0 || line.rfind("vn ", 0) == 0) continue;
        std::string s;
        bool skipping = false;
        for (char ch : line) {
            if (ch == '/') skipping = true;
            if (ch == ' ') skipping = false;
            if (!skipping) s.push_back(ch);
        }
        stripped.push_back(s);
    }
    EXPECT_EQ(without, stripped);
    for (const std::string& line : without) EXPECT_EQ(line.find('/'), std::string::npos) << line;
    EXPECT_LT(without.size(), with.size());
}
