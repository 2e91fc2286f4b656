"""Reads a file written by the exporters with an independent reader and prints its counts.

usage: read_back.py KIND PATH    KIND: mesh (meshio: PLY, OBJ), points (numpy: x y z lines),
                                       pwn (numpy: count line, positions, normals)
Prints "points=N cells=M" (cells: faces of a mesh, 0 for point files); exit 77 when the
reader is not installed.
"""
import sys

try:
    import numpy
    import meshio
except ImportError:
    sys.exit(77)

kind, path = sys.argv[1], sys.argv[2]
if kind == "mesh":
    m = meshio.read(path)
    print(f"points={len(m.points)} cells={sum(len(c.data) for c in m.cells)}")
elif kind == "points":
    a = numpy.loadtxt(path, ndmin=2)
    assert a.shape[1] == 3, a.shape
    print(f"points={a.shape[0]} cells=0")
elif kind == "pwn":
    with open(path) as f:
        total = 0
        while True:
            line = f.readline()
            if not line.strip():
                break
            n = int(line)
            block = numpy.loadtxt([f.readline() for _ in range(2 * n)], ndmin=2) if n else numpy.zeros((0, 3))
            assert block.shape == (2 * n, 3) or n == 0, block.shape
            if n:
                assert numpy.allclose(numpy.linalg.norm(block[n:], axis=1), 1.0, atol=1e-5)
            total += n
    print(f"points={total} cells=0")
else:
    sys.exit(2)
