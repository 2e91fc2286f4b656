# Peer of bench_normals: nanoflann's kd-tree (header-only, libnanoflann-dev).
find_path(NANOFLANN_INCLUDE_DIR nanoflann.hpp REQUIRED)
target_include_directories(${BENCH_TARGET} SYSTEM PRIVATE ${NANOFLANN_INCLUDE_DIR})
