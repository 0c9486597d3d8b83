// Protect: a password-protected copy of the document, written to a file the user chooses; the
// window goes on editing the unprotected work copy.
#include <filesystem>
#include <string>

#include "app/model/edit_session.hpp"
#include "app/tools/document_command.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

void write_protected_copy(ToolContext& context) {
  if (!context.session().work()) return;
  if (!context.confirm_unapplied_redactions("Write the protected copy")) return;
  tk::Dialogs& dialogs = context.dialogs();
  // The password lives only in these locals: it is handed to the encryption and nowhere else.
  const auto password =
      dialogs.ask_string("Protect PDF", "Enter a password for the protected copy:", true);
  if (!password || password->empty()) return;
  const auto confirmation = dialogs.ask_string("Protect PDF", "Confirm password:", true);
  if (!confirmation || *confirmation != *password) {
    dialogs.show_error("Protect PDF", "Passwords do not match.");
    return;
  }
  const std::string target = dialogs.save_file({"Save Protected Copy", {{"PDF", "*.pdf"}}, ".pdf"});
  if (target.empty()) return;
  const std::string name = std::filesystem::path(target).filename().string();
  run_document_command(
      context,
      {.busy = [&](const CommandRun&) { return "Writing the protected copy " + name + "\u2026"; },
       .write = [&](ToolContext&,
                    CommandRun&) { encrypt_copy(*context.session().work(), target, *password); },
       .done = [&](const CommandRun&) { return "Protected copy written: " + name + "."; },
       .failed = [](const CommandRun&,
                    const std::string&) { return std::string("No protected copy was written."); },
       .error_title = "Protect PDF Failed",
       .after =
           [](ToolContext& shown, const CommandRun&) {
             shown.dialogs().show_info("Protect PDF", "Encrypted copy created successfully.");
           }});
}

}  // namespace paperwren
