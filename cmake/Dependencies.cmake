# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(superlu CONFIG QUIET)
if(NOT TARGET superlu::superlu)
  find_library(SUPERLU_LIBRARY superlu REQUIRED)
  find_path(SUPERLU_INCLUDE_DIR superlu/slu_ddefs.h REQUIRED)
  find_package(BLAS REQUIRED)
  add_library(superlu::superlu UNKNOWN IMPORTED)
  set_target_properties(superlu::superlu PROPERTIES IMPORTED_LOCATION "${SUPERLU_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SUPERLU_INCLUDE_DIR}" INTERFACE_LINK_LIBRARIES "${BLAS_LIBRARIES}")
endif()

# ANN ships neither a CMake config nor a pkg-config file.
find_library(ANN_LIBRARY ann REQUIRED)
find_path(ANN_INCLUDE_DIR ANN/ANN.h REQUIRED)
add_library(ANN::ANN UNKNOWN IMPORTED)
set_target_properties(ANN::ANN PROPERTIES IMPORTED_LOCATION "${ANN_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ANN_INCLUDE_DIR}")
