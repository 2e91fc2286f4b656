# Needs an OpenGL window: GLUT opens it (under Xvfb when there is no display).
find_package(GLUT REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE kelvarino_app GLUT::GLUT)
