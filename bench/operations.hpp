#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace paperwren::bench {

// One engine operation that the driver can run on a file as a whole process. An operation
// that edits a document edits FILE in place, as the engine edits the work copy; callers that
// repeat it restore FILE between runs.
struct Operation {
  std::string_view name;
  std::string_view arguments;  // what follows FILE, for the usage text
  std::string_view summary;
  int min_arguments;
  int max_arguments;
  // Runs the operation and writes one line about its result to `out`.
  void (*run)(const std::string& file, const std::vector<std::string>& arguments,
              std::ostream& out);
};

const std::vector<Operation>& operations();
const Operation* find_operation(std::string_view name);

// The driver's command line: `OPERATION FILE [ARGS...]`, or `--list`. Returns the exit status:
// 0 done, 1 the operation failed, 2 the command line is wrong or names no built operation.
int run_operation_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace paperwren::bench
