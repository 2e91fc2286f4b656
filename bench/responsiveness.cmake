# Runs the methods through the application's frame, as the desktop program does.
target_link_libraries(${BENCH_TARGET} PRIVATE kelvarino_app)
