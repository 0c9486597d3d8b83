/*
 * Tests the Tk interpreter layer the rest of the program calls. It covers words passed as separate
 * arguments, commands and timers backed by C++ callbacks, and handle objects that own and delete
 * those commands. It also covers photos built from raster images, event bindings and the modal
 * text prompt. The fixture collects background errors into a vector, so a test can see errors
 * raised by callbacks run from the event loop. Commands, timers and bindings are named in the
 * interpreter, so many tests check that a name disappears when its owning handle does.
 */
#include "platform/tk/interp.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/tk/dialogs.hpp"
#include "platform/tk/photo.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren::tk {
namespace {

class TkLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the message is kept; the second argument is ignored.
    tk.report_background_errors(
        [this](const std::string& message, const std::string&) { errors.push_back(message); });
  }
  Interp tk;
  std::vector<std::string> errors;
};

TEST_F(TkLayerTest, WordsStayLiteral) {
  // Text that a pasted script would run or split.
  const std::string hostile = "[destroy .] $env(HOME) {unbalanced \"quote ; exit 3";
  Widget label = Widget(&tk, ".").child("label", "l", {{"-text", hostile}});
  EXPECT_EQ(label.cget("-text"), hostile);
  tk.set_var("::v", hostile);
  EXPECT_EQ(tk.get_var("::v"), hostile);
  // quote joins the words into one list string, and split_list must give back the same two words:
  // the hostile one and the one containing a space.
  EXPECT_EQ(tk.split_list(tk.quote({hostile, "b c"})), (std::vector<std::string>{hostile, "b c"}));
  EXPECT_TRUE(tk.root_exists());
  EXPECT_THROW(tk.call({"no_such_command"}), TkError);
  EXPECT_THROW(Interp(), TkError);  // one interpreter at a time
}

TEST_F(TkLayerTest, CallbackErrorsBecomeBackgroundErrors) {
  int calls = 0;
  const Command command = tk.create_command([&](const std::vector<std::string>& args) -> Reply {
    ++calls;
    if (args.at(0) == "fail") throw std::runtime_error("The page could not be drawn.");
    return {"ok:" + args.at(0)};
  });
  const std::string& cmd = command.name();
  EXPECT_EQ(tk.call({cmd, "x y"}), "ok:x y");
  EXPECT_THROW(tk.call({cmd, "fail"}), TkError);
  // The after script is quoted as a list so the command name and its argument stay two words when
  // Tcl runs it later. There the thrown error has no caller to reach, so it arrives in errors.
  tk.call({"after", "0", tk.quote({cmd, "fail"})});
  tk.pump(std::chrono::milliseconds(20));
  EXPECT_EQ(errors, (std::vector<std::string>{"The page could not be drawn."}));
  // Three runs: the direct success, the direct failure and the one from the timer.
  EXPECT_EQ(calls, 3);
}

TEST_F(TkLayerTest, TimersFireOnceAndCancelledOnesNever) {
  std::vector<std::string> fired;
  // Long enough that on a loaded machine the idle callback still comes before the timer is due.
  const Timer a = tk.after(60, [&] { fired.push_back("a"); });
  Timer cancelled = tk.after(60, [&] { fired.push_back("b"); });
  const Timer idle = tk.after_idle([&] { fired.push_back("idle"); });
  {
    // Destroying a Timer handle at the end of this scope cancels it, so "dropped" never fires.
    Timer dropped = tk.after(60, [&] { fired.push_back("dropped"); });
  }
  cancelled.cancel();
  cancelled.cancel();  // twice is harmless
  tk.pump(std::chrono::milliseconds(120));
  // The idle callback comes first although it was scheduled last, and the 120 ms pump outlasts the
  // 60 ms delay of a.
  EXPECT_EQ(fired, (std::vector<std::string>{"idle", "a"}));
  // A fired timer's command is gone.
  EXPECT_EQ(tk.call({"info", "commands", "::paperwren_timer*"}), "");
}

// Whether calling `name` fails because no command of that name exists.
bool is_tcl_error(Interp& tk, const std::string& name) {
  try {
    tk.call({name});
  } catch (const TkError& e) {
    // Any other TkError counts as false, as does a call that succeeds; exceptions of other types
    // pass through.
    return std::string(e.what()).find("invalid command name") != std::string::npos;
  }
  return false;
}

TEST_F(TkLayerTest, CommandsGoWithTheirOwner) {
  Widget frame = Widget(&tk, ".").child("frame", "f", {{"-width", "50"}, {"-height", "50"}});
  frame.pack();
  tk.update();
  // What the callbacks use dies with the owner, as an object's `this` does.
  auto state = std::make_unique<std::vector<std::string>>();
  std::vector<std::string> names;
  {
    CommandSet owner(tk);
    auto* seen = state.get();
    // The owner registers three commands: this script, the frame's <Enter> binding and the global
    // <F7> binding. The check on names[1] below expects the <Enter> binding's command in that
    // place.
    const std::string script = command_script(owner, [seen] { seen->push_back("command"); });
    frame.bind(owner, "<Enter>", [seen](const Event&) {
      seen->push_back("enter");
      return false;
    });
    bind_all(owner, "<F7>", [seen](const Event&) {
      seen->push_back("key");
      return false;
    });
    names = owner.names();
    ASSERT_EQ(names.size(), 3u);
    // split_list turns the script back into words, so calling them runs the command callback
    // directly.
    tk.call(tk.split_list(script));
    tk.call({"event", "generate", frame.path(), "<Enter>"});
    tk.update();
    EXPECT_EQ(*state, (std::vector<std::string>{"command", "enter"}));
  }
  state.reset();
  for (const auto& name : names) {
    EXPECT_FALSE(tk.command_exists(name)) << name;
    EXPECT_TRUE(is_tcl_error(tk, name)) << name;
  }
  // The widget outlived the owner: its binding now fails as a Tcl error, reaching nothing.
  tk.call({"event", "generate", frame.path(), "<Enter>"});
  tk.update();
  // There is exactly one error, because the <Enter> binding still names its deleted command and
  // nothing generates <F7>.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("invalid command name \"" + names[1] + "\""), std::string::npos)
      << errors[0];
}

TEST_F(TkLayerTest, OneHandleOwnsEachCommand) {
  int calls = 0;
  Command first = tk.create_command([&](const auto&) {
    ++calls;
    return Reply{};
  });
  const std::string name = first.name();
  Command moved = std::move(first);
  // Moving transfers ownership: the source becomes empty, and the command stays callable under its
  // old name, now held by moved.
  EXPECT_TRUE(first.empty());
  first.reset();  // an empty handle deletes nothing
  tk.call({name});
  EXPECT_EQ(calls, 1);
  // Replacing the command a handle holds deletes it.
  moved = tk.create_command([&](const auto&) { return Reply{}; });
  EXPECT_FALSE(tk.command_exists(name));
  EXPECT_NE(moved.name(), name);
}

TEST_F(TkLayerTest, ACommandDeletedWhileItRunsFinishesItsRun) {
  // A dialog's button that destroys the dialog (and so its own command) before it returns.
  struct Dialog {
    explicit Dialog(Interp& tk) : commands(tk) {}
    std::string title = "Fill Form";
    CommandSet commands;
  };
  auto dialog = std::make_unique<Dialog>(tk);
  const std::string name = dialog->commands.add(
      [&dialog, title = dialog->title](const std::vector<std::string>&) -> Reply {
        dialog.reset();
        return {title + " closed"};
      });
  EXPECT_EQ(tk.call({name}), "Fill Form closed");
  EXPECT_FALSE(tk.command_exists(name));
}

TEST(TkHandleTest, HandlesOutlivingTheirInterpreterTouchNothingLater) {
  std::optional<Interp> tk(std::in_place);
  Command old_command = tk->create_command([](const auto&) { return Reply{}; });
  Timer old_timer = tk->after(60000, [] {});
  // The interpreter is destroyed first, leaving both handles naming a command and a timer that no
  // longer exist.
  tk.reset();
  // A later interpreter, maybe at the same address, with its own commands and timers.
  tk.emplace();
  bool fired = false;
  const Command command = tk->create_command([](const auto&) { return Reply{}; });
  const Timer timer = tk->after(0, [&] { fired = true; });
  EXPECT_NE(command.name(), old_command.name());
  // Releasing the stale handles must not delete or cancel anything in the new interpreter, which
  // the two checks below confirm.
  old_command.reset();
  old_timer.cancel();
  EXPECT_TRUE(tk->command_exists(command.name()));
  tk->pump(std::chrono::milliseconds(20));
  EXPECT_TRUE(fired);
}

TEST_F(TkLayerTest, PhotoShowsTheImagePixels) {
  RasterImage rgb(3, 2, RasterImage::Format::rgb, 10, 20, 30);
  rgb.pixel(2, 1)[0] = 200;
  Photo photo(tk, rgb);
  EXPECT_EQ(photo.width(), 3);
  EXPECT_EQ(photo.height(), 2);
  EXPECT_EQ(tk.call({"image", "type", photo.name()}), "photo");
  EXPECT_EQ(tk.call({photo.name(), "get", "0", "0"}), "10 20 30");
  EXPECT_EQ(tk.call({photo.name(), "get", "2", "1"}), "200 20 30");

  // Alpha 0 in the single RGBA pixel makes it transparent, which the transparency query reports as
  // 1. put also resizes the photo to 1 x 1.
  RasterImage rgba(1, 1, RasterImage::Format::rgba, 1, 2, 3, 0);
  photo.put(rgba);
  EXPECT_EQ(photo.width(), 1);
  EXPECT_EQ(tk.call({photo.name(), "transparency", "get", "0", "0"}), "1");

  std::string name;
  {
    Photo gone(tk, 4, 4);
    name = gone.name();
  }
  // Destroying the Photo deletes its Tk image.
  EXPECT_EQ(tk.call({"image", "names"}).find(name), std::string::npos);
}

TEST_F(TkLayerTest, BindingsReceiveEventFieldsAndCanStopLaterOnes) {
  Widget frame = Widget(&tk, ".").child("frame", "f", {{"-width", "50"}, {"-height", "50"}});
  frame.pack();
  tk.update();
  std::vector<std::string> seen;
  Event last;
  CommandSet commands(tk);
  frame.bind(commands, "<MouseWheel>", [&](const Event& e) {
    seen.push_back("widget");
    last = e;
    // Returning true stops later bindings for the same event, so a positive delta keeps the
    // all-widgets binding from running.
    return e.delta > 0;
  });
  bind_all(commands, "<MouseWheel>", [&](const Event&) {
    seen.push_back("all");
    return false;
  });
  tk.call({"event", "generate", frame.path(), "<MouseWheel>", "-delta", "120", "-x", "7", "-y", "9",
           "-state", "4", "-rootx", "11", "-rooty", "13"});
  tk.call({"event", "generate", frame.path(), "<MouseWheel>", "-delta", "-120"});
  tk.update();
  // The first event (delta 120) stops after the widget binding, the second (delta -120) runs both
  // bindings, and last holds the second event's fields.
  EXPECT_EQ(seen, (std::vector<std::string>{"widget", "widget", "all"}));
  EXPECT_EQ(last.delta, -120);
  EXPECT_EQ(last.widget, frame.path());
}

TEST_F(TkLayerTest, PromptReturnsTypedTextOrNothing) {
  TkDialogs dialogs(tk);
  Widget(&tk, ".").configure({{"-width", "200"}, {"-height", "100"}});
  tk.update();
  struct Case {
    bool masked;
    const char* button;
    std::optional<std::string> answer;
  };
  for (const Case& k : {Case{true, "ok", "s3cret [x]"}, Case{false, "cancel", std::nullopt}}) {
    std::string shown;
    // The timer fires while ask_string waits in its own event loop. It reads the entry's -show
    // option, types the text and presses the case's button.
    const Timer answer = tk.after(50, [&] {
      shown = tk.call({".paperwren_prompt.entry", "cget", "-show"});
      tk.call({".paperwren_prompt.entry", "insert", "0", "s3cret [x]"});
      tk.call({".paperwren_prompt.buttons." + std::string(k.button), "invoke"});
    });
    // Cancel gives nullopt even though text was typed.
    EXPECT_EQ(dialogs.ask_string("Password", "Enter the password:", k.masked), k.answer);
    EXPECT_EQ(shown, k.masked ? "*" : "");
    EXPECT_EQ(tk.call({"winfo", "exists", ".paperwren_prompt"}), "0");
    // Its buttons' and keys' commands referred to the prompt's frame and went with it.
    EXPECT_EQ(tk.call({"info", "commands", "::paperwren_cb*"}), "");
  }
}

TEST_F(TkLayerTest, PromptStartsWithTheGivenValueSelected) {
  TkDialogs dialogs(tk);
  tk.update();
  std::string selected;
  const Timer answer = tk.after(50, [&] {
    // selection present answers 1 when the entry has selected text, so the initial value starts
    // selected.
    selected = tk.call({".paperwren_prompt.entry", "selection", "present"});
    tk.call({".paperwren_prompt.buttons.ok", "invoke"});
  });
  EXPECT_EQ(dialogs.ask_string("Fill PDF Field", "City", false, "Oslo [old]"), "Oslo [old]");
  EXPECT_EQ(selected, "1") << "typing replaces the old value";
}

}  // namespace
}  // namespace paperwren::tk
