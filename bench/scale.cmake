# Peer of bench_scale: Boost Graph Library's dijkstra_shortest_paths (header-only, libboost-graph-dev).
find_package(Boost REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE Boost::headers)
