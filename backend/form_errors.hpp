#pragma once

#include <stdexcept>

namespace paperwren {

// The form's fields could not be written (no form, no field list, a check box without states).
class FormUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace paperwren
