// Whole edits driven by real pointer and key input on the test display: the history of a
// redaction, text boxes that follow their page, and a pen width the user emptied.
#include <chrono>

#include "tests/app/close_request.hpp"
#include "tests/app/display_fixture.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;

class RealInputTest : public DisplayTest {
 protected:
  void open_pages(const std::vector<PageSpec>& pages) {
    open_at_zoom(pages, 1.0);
    settle(100);
  }

  // Lets the window handle what the display sent.
  void handle() { tk->pump(250ms); }

  void click_button(const std::string& caption) {
    for (const auto& b : app->toolbar().children()) {
      if (widget(b.path() + ".caption").cget("-text") == caption) {
        ASSERT_TRUE(real_click(screen_center(b)));
        handle();
        return;
      }
    }
    FAIL() << "no toolbar button " << caption;
  }

  void click_widget(const std::string& path) {
    ASSERT_TRUE(real_click(screen_center(widget(path))));
    handle();
  }

  void drag_on_page(const PagePoint& from, const PagePoint& to) {
    const ScreenPoint a = on_page(from), b = on_page(to);
    const ScreenPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    ASSERT_TRUE(move_to(a));
    ASSERT_TRUE(xdo({"mousedown", "1"}));
    handle();
    for (const ScreenPoint p : {mid, b}) {
      ASSERT_TRUE(move_to(p));
      handle();
    }
    ASSERT_TRUE(xdo({"mouseup", "1"}));
    handle();
  }

  void double_click_on_page(const PagePoint& p) {
    const ScreenPoint s = on_page(p);
    ASSERT_TRUE(real_double_click(s));
    handle();
  }

  // Replaces the open text dialog's text and presses its button with the pointer.
  void fill_text_dialog(const std::string& title, const std::string& text,
                        const std::string& button) {
    const std::string win = dialog(title);
    ASSERT_FALSE(win.empty()) << title << " did not open";
    call({win + ".body", "delete", "1.0", "end"});
    call({win + ".body", "insert", "1.0", text});
    click_widget(win + "." + button);
    ASSERT_EQ(call({"winfo", "exists", win}), "0") << title << " did not close";
  }

  std::string text_of(int page) { return page_text(*app->session().work(), page); }

  // Clicks the thumbnail of `page` (0-based) in the strip.
  void click_thumbnail(int page) {
    const auto box =
        tk->split_list(call({app->thumbnail_canvas().path(), "bbox", "p" + std::to_string(page)}));
    ASSERT_EQ(box.size(), 4u) << "no thumbnail of page " << page;
    const int top =
        static_cast<int>(std::stod(call({app->thumbnail_canvas().path(), "canvasy", "0"})));
    ASSERT_TRUE(
        real_click({app->thumbnail_canvas().winfo("rootx") + std::stoi(box[0]) + 20,
                    app->thumbnail_canvas().winfo("rooty") + std::stoi(box[1]) - top + 20}));
    handle();
  }

  // The box or question shown last: its title and text.
  std::pair<std::string, std::string> last_box() {
    return dialogs->shown.empty() ? std::pair<std::string, std::string>{} : dialogs->shown.back();
  }
};

TEST_F(RealInputTest, UndoAfterApplyRedactionsBringsBackTheContentAndTheMarks) {
  open_pages({text_page("Top secret account 1234")});
  click_button("Highlight");
  drag_on_page({300, 400}, {400, 450});
  ASSERT_EQ(app->undo_stack().size(), 1u);

  click_button("Redact");
  drag_on_page({40, 40}, {420, 110});
  ASSERT_EQ(app->session().redactions().for_page(0).size(), 1u);
  dialogs->answers = {true};
  click_button("Apply Redactions");
  ASSERT_EQ(text_of(0).find("secret"), std::string::npos) << text_of(0);
  EXPECT_TRUE(app->session().redactions().for_page(0).empty());

  click_button("Undo");
  EXPECT_EQ(app->status_line().cget("-text"), "Undid: Apply Redactions");
  EXPECT_NE(text_of(0).find("secret"), std::string::npos) << "the content is back";
  ASSERT_EQ(app->session().redactions().for_page(0).size(), 1u) << "the mark is pending again";
  EXPECT_EQ(
      tk->call_list({app->page_canvas().path(), "find", "withtag", "pending_redaction"}).size(), 1u)
      << "and shown on the page";

  click_button("Undo");
  EXPECT_EQ(app->status_line().cget("-text"), "Undid: Highlight");
}

// Apply Redactions burns the page shown only: the marks on another page stay pending, and no
// command writes the document, or leaves it, without saying so.
TEST_F(RealInputTest, MarksPendingOnAnotherPageAreNeverLeftInSilence) {
  open_pages({text_page("Secret one 1111"), text_page("Secret two 2222")});
  const std::string file = *app->session().path();
  const std::string original = read_bytes(file);
  click_button("Redact");
  drag_on_page({40, 40}, {420, 110});
  click_thumbnail(1);
  ASSERT_EQ(app->page(), 1);
  drag_on_page({40, 40}, {420, 110});
  ASSERT_EQ(app->session().redactions().pages(), (std::vector<int>{0, 1}));

  dialogs->answers = {true};
  click_button("Apply Redactions");
  ASSERT_EQ(text_of(1).find("2222"), std::string::npos) << text_of(1);
  EXPECT_EQ(last_box().first, "Secure Redaction");
  EXPECT_NE(last_box().second.find("The marks on page 1 are still pending"), std::string::npos)
      << last_box().second;

  // Save, Save As and Protect ask first, No being the default; No writes nothing.
  const fs::path other = files / "other.pdf";
  struct Case {
    const char* button;
    const char* action;
  };
  for (const Case& c : {Case{"Save", "Save anyway?"}, Case{"Save As", "Save anyway?"},
                        Case{"Protect", "Write the protected copy anyway?"}}) {
    SCOPED_TRACE(c.button);
    dialogs->answers = {false};
    dialogs->files = {other.string()};
    dialogs->strings = {std::string("pw"), std::string("pw")};
    const size_t asked = dialogs->defaults_no.size();
    click_button(c.button);
    ASSERT_EQ(dialogs->defaults_no.size(), asked + 1);
    EXPECT_TRUE(dialogs->defaults_no.back());
    EXPECT_EQ(last_box().first, "Unapplied Redactions");
    EXPECT_NE(last_box().second.find("page 1 have not been applied"), std::string::npos)
        << last_box().second;
    EXPECT_NE(last_box().second.find("still in the document"), std::string::npos);
    EXPECT_NE(last_box().second.find(c.action), std::string::npos) << last_box().second;
    EXPECT_EQ(dialogs->files.size(), 1u) << "no file was asked for";
    EXPECT_TRUE(dialogs->prompts.empty()) << "no password was asked for";
  }
  EXPECT_EQ(read_bytes(file), original);
  EXPECT_FALSE(fs::exists(other));

  // Saved on purpose, the marks are still work that Open and Close would lose.
  dialogs->answers = {true};
  dialogs->files.clear();
  click_button("Save");
  ASSERT_NE(read_bytes(file), original);
  ASSERT_FALSE(app->session().dirty());
  dialogs->answers = {false};
  dialogs->files = {other.string()};
  click_button("Open");
  EXPECT_EQ(last_box().first, "Unsaved Changes");
  EXPECT_EQ(dialogs->files.size(), 1u) << "no file was asked for";
  const std::string frame = call({"wm", "frame", "."});
  dialogs->answers = {false};
  ASSERT_TRUE(request_close(std::to_string(std::stoul(frame, nullptr, 16))));
  handle();
  EXPECT_EQ(last_box().first, "Unsaved Changes");
  EXPECT_EQ(call({"winfo", "exists", "."}), "1");
}

TEST_F(RealInputTest, TextBoxEditsLandOnTheirPageAfterDeletePageAndRotate) {
  open_pages({text_page("One"), text_page("Two"), text_page("Three")});
  app->go_to_page(1);
  app->render();
  click_button("Text Box");
  drag_on_page({100, 300}, {300, 340});
  fill_text_dialog("Add Text", "Hello", "add");
  ASSERT_NE(text_of(1).find("Hello"), std::string::npos);

  // The first page goes: the box's page is now the first, and it is shown.
  app->go_to_page(0);
  app->render();
  dialogs->answers = {true};
  click_button("Delete Page");
  ASSERT_EQ(app->session().backend().page_count(), 2);
  double_click_on_page({150, 315});
  fill_text_dialog("Edit Paperwren Text", "Changed", "update");
  EXPECT_NE(text_of(0).find("Changed"), std::string::npos) << text_of(0);
  EXPECT_NE(text_of(0).find("Two"), std::string::npos);
  EXPECT_EQ(text_of(1).find("Changed"), std::string::npos) << "nothing written on another page";

  // A quarter turn: the box is where the turned page shows it, 792 - 340 from the left, 40 wide.
  click_button("Rotate Right");
  double_click_on_page({470, 200});
  fill_text_dialog("Edit Paperwren Text", "Turn", "update");
  EXPECT_NE(text_of(0).find("Turn"), std::string::npos) << text_of(0);
  EXPECT_EQ(text_of(1).find("Turn"), std::string::npos);
}

TEST_F(RealInputTest, AnEmptiedPenWidthDrawsAtTheDefaultWidth) {
  open_pages({PageSpec{}});
  click_button("Draw");
  const std::string spin = app->properties_frame().path() + ".width";
  ASSERT_EQ(call({"winfo", "exists", spin}), "1");
  click_widget(spin);
  for (const char* key : {"End", "BackSpace", "BackSpace", "BackSpace", "a", "b", "c"}) {
    ASSERT_TRUE(xdo({"key", key}));
  }
  handle();
  EXPECT_EQ(app->settings().pen_width_var().get(), "") << "letters are not taken";

  drag_on_page({100, 200}, {400, 200});
  ASSERT_EQ(app->undo_stack().size(), 1u);
  EXPECT_EQ(app->undo_stack().back().label, "Drawing");
  EXPECT_TRUE(background_errors.empty());
  // The ink is three points wide: dark on its line, white five points off it.
  const RasterImage page = render_work();
  EXPECT_FALSE(is_white(page, 250, 200));
  EXPECT_TRUE(is_white(page, 250, 205));
}

TEST_F(RealInputTest, APushButtonClickedOnThePageOnlySaysSoInTheStatusLine) {
  start();
  const auto file = files / "buttons.pdf";
  write_form_pdf(file, button_form());
  app->load_document(file.string());
  app->_set_zoom(1.0);
  call({app->page_canvas().path(), "xview", "moveto", "0"});
  call({app->page_canvas().path(), "yview", "moveto", "0"});
  settle(100);
  const std::string before = work_bytes();

  // B.Reset spans user y 500..530: page points (100..180, 262..292).
  ASSERT_TRUE(real_click(on_page({140, 277})));
  handle();
  EXPECT_EQ(app->status_line().cget("-text"),
            "Paperwren does not run form actions; the button \"B.Reset\" does nothing here.");
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(work_bytes(), before);

  // The check box beside it (user y 650..670) still toggles.
  ASSERT_TRUE(real_click(on_page({110, 132})));
  handle();
  EXPECT_EQ(app->session().backend().form_widgets(0).at(1).value, "/Yes");
  EXPECT_TRUE(dialogs->shown.empty());
}

}  // namespace
}  // namespace paperwren::testing
