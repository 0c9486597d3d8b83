// Runs one named engine operation on a file as a whole process, for timing side by side with
// the command-line tools: paperwren_op OPERATION FILE [ARGS...].
#include <iostream>
#include <string>
#include <vector>

#include "bench/operations.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return paperwren::bench::run_operation_command(args, std::cout, std::cerr);
}
