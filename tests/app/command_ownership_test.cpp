// The window's Tcl commands and timers belong to the objects whose callbacks they run: once an
// object is gone, an event or call that reaches one of its commands is a Tcl error.
#include <optional>

#include "app/tool_tip.hpp"
#include "app/tools/form_dialog.hpp"
#include "app/tools/signature_pad.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/fixtures/form_fixtures.hpp"

namespace paperwren::testing {
namespace {

class CommandOwnershipTest : public AppTest {
 protected:
  // The command a widget option or binding script runs: the script's first word.
  std::string command_of(const std::string& script) {
    const auto words = tk->split_list(script);
    return words.empty() ? std::string() : words.front();
  }
  std::string bound(const std::string& path, const std::string& sequence) {
    return command_of(call({"bind", path, sequence}));
  }
  std::string option(const std::string& path, const std::string& name) {
    return command_of(call({path, "cget", name}));
  }
  void expect_gone(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      ASSERT_EQ(name.rfind("::paperwren_cb", 0), 0u) << name;
      EXPECT_FALSE(tk->command_exists(name)) << name;
      EXPECT_THROW(call({name}), tk::TkError) << name;
    }
  }
  // Takes the background errors the test expects, so the teardown sees only unexpected ones.
  std::vector<std::string> take_errors() { return std::exchange(background_errors, {}); }
};

TEST_F(CommandOwnershipTest, TheWindowLeavesNoCommandOrTimerBehind) {
  start();
  const auto file = files / "two.pdf";
  write_pdf(file, {PageSpec{}, PageSpec{}});
  app->load_document(file.string());
  app->open_text_editor(100, 100);
  // The fit after the open and the thumbnails are still to come.
  ASSERT_GT(tk->pending_timers(), 0u);
  const std::string canvas = app->page_canvas().path();
  const std::string press = bound(canvas, "<ButtonPress-1>");
  const std::string undo = bound(".", "<Control-z>");
  ASSERT_NE(call({"info", "commands", "::paperwren_cb*"}), "");

  app.reset();
  EXPECT_EQ(call({"info", "commands", "::paperwren_cb*"}), "");
  EXPECT_EQ(call({"info", "commands", "::paperwren_timer*"}), "");
  EXPECT_EQ(tk->pending_timers(), 0u);
  expect_gone({press, undo});
  // The page canvas outlives the window object: a click on it fails in Tcl, reaching nothing.
  generate(canvas, "<ButtonPress-1>", {{"-x", "20"}, {"-y", "20"}});
  settle();
  const auto errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "invalid command name \"" + press + "\"");
}

TEST_F(CommandOwnershipTest, ATipGoneFromAWidgetThatStaysTouchesNothing) {
  start();
  const std::string path = ".statusbar.fit";
  std::optional<ToolTip> tip(std::in_place, widget(path), "Fit the page");
  // The tip adds its script after any the widget had: the last line.
  const std::string scripts = call({"bind", path, "<Enter>"});
  const std::string enter = command_of(scripts.substr(scripts.rfind('\n') + 1));
  generate(path, "<Enter>");
  settle();
  EXPECT_TRUE(tip->after.active());
  // The window keeps timers of its own (the work-area check after the first layout).
  const size_t with_tip = tk->pending_timers();
  tip.reset();
  expect_gone({enter});
  EXPECT_EQ(tk->pending_timers(), with_tip - 1) << "the tip's timer went with it";
  generate(path, "<Enter>");
  settle(ToolTip::DELAY_MS + 50);
  const auto errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(enter), std::string::npos);
  EXPECT_EQ(call({"winfo", "exists", path + ".tooltip"}), "0");
}

TEST_F(CommandOwnershipTest, SignaturePadCommandsGoWithThePad) {
  start();
  std::optional<SignaturePad> pad(std::in_place, app->root());
  const std::string c = pad->c.path();
  const std::string row = pad->win.path() + ".buttons";
  const std::vector<std::string> names{
      bound(c, "<ButtonPress-1>"), bound(c, "<B1-Motion>"), bound(c, "<ButtonRelease-1>"),
      option(row + ".clear", "-command"), option(row + ".use", "-command")};
  call({names[0]});  // the pad's own commands run while it lives
  pad.reset();
  expect_gone(names);
}

TEST_F(CommandOwnershipTest, FillFormCommandsGoWithTheDialog) {
  start();
  FormSpec spec;
  spec.pages.assign(1, PageSpec{});
  spec.fields = {text_field("city", 0, {100, 700, 300, 720}, "(Oslo)")};
  const auto file = files / "form.pdf";
  write_form_pdf(file, spec);
  app->load_document(file.string());
  settle(150);
  app->forms();
  settle();
  const std::string footer = std::string(FormDialog::WINDOW) + ".footer";
  const std::string canvas = std::string(FormDialog::WINDOW) + ".shell.canvas";
  const std::vector<std::string> names{
      option(footer + ".apply", "-command"), option(footer + ".cancel", "-command"),
      bound(canvas, "<MouseWheel>"), bound(canvas + ".form", "<Configure>")};
  // Opening the dialog again replaces the object the old commands referred to.
  app->forms();
  settle();
  expect_gone(names);
  const std::string apply = option(footer + ".apply", "-command");
  EXPECT_NE(apply, names[0]);
  EXPECT_TRUE(tk->command_exists(apply));
}

TEST_F(CommandOwnershipTest, AClosedTextDialogsCommandsGoWhenTheNextOpens) {
  start();
  open_document({PageSpec{}});
  auto newest = [&](const std::string& prefix) {
    std::string found;
    for (const auto& w : tk->call_list({"winfo", "children", "."})) {
      if (w.rfind("." + prefix, 0) == 0) found = w;
    }
    return found;
  };
  app->open_text_editor(100, 100);
  const std::string first = newest("add_text");
  ASSERT_FALSE(first.empty());
  const std::string add = option(first + ".add", "-command");
  call({"destroy", first});
  EXPECT_TRUE(tk->command_exists(add)) << "a closed dialog's commands stay until the next opens";
  app->open_text_editor(120, 120);
  expect_gone({add});
  EXPECT_TRUE(tk->command_exists(option(newest("add_text") + ".add", "-command")));
}

}  // namespace
}  // namespace paperwren::testing
