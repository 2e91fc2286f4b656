# Peer: Debian's tinyobjloader (libtinyobjloader-dev), its OBJ parser alone.
find_package(tinyobjloader CONFIG REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE tinyobjloader::tinyobjloader)
