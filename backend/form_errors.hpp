#pragma once

#include <stdexcept>

namespace paperwren {

// The form's fields could not be written (a radio button without appearance states).
class FormUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace paperwren
