// OBJ import of a closed mesh of one million triangles: our InputOBJFile (parse, nodes, faces,
// edges, planes, normals, boundary) against tinyobjloader's LoadObj (parse only).
#include <tiny_obj_loader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench_util.h"
#include "mesh/mesh_patch.h"

namespace {

// Torus of rings x segments quads, each split in two: closed, Euler characteristic 0.
void WriteTorus(const std::string& path, int rings, int segments) {
    FILE* fp = std::fopen(path.c_str(), "w");
    if (!fp) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const double R = 1.0, r = 0.35, twoPi = 6.283185307179586;
    for (int i = 0; i < rings; ++i) {
        const double u = twoPi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double v = twoPi * j / segments;
            std::fprintf(fp, "v %.6f %.6f %.6f\n", (R + r * std::cos(v)) * std::cos(u),
                         (R + r * std::cos(v)) * std::sin(u), r * std::sin(v));
        }
    }
    auto id = [&](int i, int j) { return (i % rings) * segments + (j % segments) + 1; };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            std::fprintf(fp, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
        }
    std::fclose(fp);
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    const std::string path = "/tmp/kelvarino_bench_obj_read_1M.obj";
    const int rings = 1000, segments = 500;  // 1,000,000 triangles
    WriteTorus(path, rings, segments);
    const long faces = 2L * rings * segments;

    auto readOurs = [&](bool check) {
        auto mesh = std::make_unique<KMeshPatch>();
        auto t0 = std::chrono::steady_clock::now();
        mesh->InputOBJFile(path.c_str());
        const double t = Seconds(t0);
        if (check) {
            const int v = mesh->GetNodeCount(), e = mesh->GetEdgeCount(), f = mesh->GetFaceCount();
            if (f != faces || v - e + f != 0 || mesh->CountBoundaryEdges() != 0) {
                std::fprintf(stderr, "obj-read-1M: wrong mesh (nodes %d edges %d faces %d)\n", v, e, f);
                std::exit(1);
            }
        }
        return t;
    };
    auto readPeer = [&] {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        auto t0 = std::chrono::steady_clock::now();
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, true))
            std::fprintf(stderr, "tinyobjloader: %s\n", err.c_str());
        return Seconds(t0);
    };

    // First runs, each in a fresh process (a fork of this one, before any read): every page of the
    // mesh is touched for the first time, as when a user opens a big scan. Ours and the peer's
    // alternate three times and the best of each counts, so that a burst of other work on the
    // machine does not decide the figure. The peak memory is measured in ours's first child.
    struct Cold {
        double seconds = -1.0;
        long growth = 0;
    };
    auto inChild = [](auto&& work) {
        int fds[2];
        Cold out;
        if (pipe(fds) != 0) return out;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const Cold c = work();
            const ssize_t written = write(fds[1], &c, sizeof c);
            _exit(written == static_cast<ssize_t>(sizeof c) ? 0 : 1);
        }
        close(fds[1]);
        if (pid > 0) {
            if (read(fds[0], &out, sizeof out) != static_cast<ssize_t>(sizeof out)) out = Cold{};
            waitpid(pid, nullptr, 0);
        }
        close(fds[0]);
        return out;
    };
    double oursCold = 1e300, peerCold = 1e300;
    long growth = -1;
    for (int run = 0; run < 3; ++run) {
        const Cold o = inChild([&] {
            const long baseline = bench::PeakRssBytes();
            Cold c;
            c.seconds = readOurs(run == 0);
            c.growth = bench::PeakRssBytes() - baseline;
            return c;
        });
        const Cold p = inChild([&] {
            Cold c;
            c.seconds = readPeer();
            return c;
        });
        if (o.seconds >= 0) oursCold = std::min(oursCold, o.seconds);
        if (p.seconds >= 0) peerCold = std::min(peerCold, p.seconds);
        if (run == 0) growth = o.growth;
    }
    // Then the best of three more in this process, with the allocators warm (the element pools
    // keep their blocks).
    double ours = 1e300, peer = 1e300;
    for (int run = 0; run < 3; ++run) {
        ours = std::min(ours, readOurs(false));
        peer = std::min(peer, readPeer());
    }
    bench::PrintComparison("obj-read-1M", ours, peer);
    bench::PrintComparison("obj-read-1M-first-run", oursCold, peerCold);
    std::printf("obj-read-1M memory-per-face=%.0f\n", static_cast<double>(growth) / faces);
    std::remove(path.c_str());
    return 0;
}
