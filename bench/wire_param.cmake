# Peer of bench_wire_param: CGAL's mean value parameterization (header-only, from libcgal-dev)
# with its default Eigen solver (libeigen3-dev).
find_package(CGAL CONFIG REQUIRED)
find_package(Eigen3 3.3 CONFIG REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE CGAL::CGAL Eigen3::Eigen)
target_compile_definitions(${BENCH_TARGET} PRIVATE CGAL_EIGEN3_ENABLED)
