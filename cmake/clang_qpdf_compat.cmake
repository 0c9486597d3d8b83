# clang before 16, with libstdc++ 12 in C++20 mode, instantiates std::vector's constexpr
# destructor inside qpdf's JSON.hh while JSON is still incomplete, and fails. The build then uses
# a copy of that header whose two nested destructors have empty bodies instead of "= default":
# the same code at run time, but their bodies are only compiled once JSON is complete.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  find_file(PAPERWREN_QPDF_JSON_HH qpdf/JSON.hh HINTS ${QPDF_INCLUDE_DIRS} REQUIRED)
  file(READ ${PAPERWREN_QPDF_JSON_HH} json_hh)
  string(REPLACE "virtual ~JSON_array() = default;" "virtual ~JSON_array() {}" json_hh "${json_hh}")
  string(REPLACE "virtual ~JSON_dictionary() = default;" "virtual ~JSON_dictionary() {}"
         json_hh "${json_hh}")
  file(WRITE ${CMAKE_BINARY_DIR}/clang_compat/qpdf/JSON.hh "${json_hh}")
  include_directories(BEFORE SYSTEM ${CMAKE_BINARY_DIR}/clang_compat)
endif()
