/*
 * Returns the fixed privacy statement as one string: a short promise, then what is never uploaded
 * or run.
 */
#include "security/privacy_text.hpp"

namespace paperwren {

std::string privacy_text() {
  // Adjacent literals join into one string, and the two newlines put a blank line after the
  // opening promise.
  return "Your documents stay on your computer.\n\n"
         "Paperwren does not upload PDFs, signatures, form values, passwords, or document "
         "contents to Orvik Labs or third-party services. Paperwren does not intentionally "
         "execute PDF JavaScript, launch embedded programs, or automatically open document "
         "links or attachments.";
}

}  // namespace paperwren
