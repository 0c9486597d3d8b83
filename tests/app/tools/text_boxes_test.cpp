#include <array>
#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <tuple>

#include "app/model/text_box_layout.hpp"
#include "platform/renderer/renderer.hpp"
#include "tests/app/tools_fixture.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

class TextBoxTest : public ToolsTest {
 protected:
  // Opens the Add Text dialog for a box, types `text` and `size`, and presses "Add Text".
  std::string add_text(double x, double y, std::optional<double> w, std::optional<double> h,
                       const std::string& text, const std::string& size = "14") {
    app->open_text_editor(x, y, w, h);
    const std::string win = dialog("Add Text");
    EXPECT_FALSE(win.empty());
    call({win + ".body", "insert", "1.0", text});
    call({win + ".options.size", "set", size});
    call({win + ".add", "invoke"});
    settle();
    return win;
  }

  // Double-clicks the text box at `at` (page points): its Edit dialog, or "" when none opened.
  std::string edit_dialog_at(const PagePoint& at) {
    tk::Event e;
    std::tie(e.x, e.y) = window_xy(at);
    app->edit_text_at(e);
    return dialog("Edit Paperwren Text");
  }

  // Puts `text` in place of the dialog's text and presses its `button`.
  void submit_text(const std::string& win, const std::string& text,
                   const std::string& button = "update") {
    call({win + ".body", "delete", "1.0", "end"});
    call({win + ".body", "insert", "1.0", text});
    call({win + "." + button, "invoke"});
    settle();
  }

  bool file_uses_font(const std::string& base_font) {
    auto pdf = app->session().backend().load();
    for (auto& obj : pdf->getAllObjects()) {
      if (obj.isDictionary() && obj.hasKey("/BaseFont") &&
          obj.getKey("/BaseFont").isNameAndEquals("/" + base_font)) {
        return true;
      }
    }
    return false;
  }
};

// Pixels of the render at scale 1 within [x0, x1) x [y0, y1) whose colour is near `rgb`.
int pixels_near(const RasterImage& page, int x0, int y0, int x1, int y1, std::array<int, 3> rgb) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const auto c = rgb_at(page, x, y);
      if (std::abs(c[0] - rgb[0]) < 60 && std::abs(c[1] - rgb[1]) < 60 &&
          std::abs(c[2] - rgb[2]) < 60)
        ++n;
    }
  }
  return n;
}

// A grey page, so that a white cover shows.
PageSpec grey_page() {
  PageSpec page;
  page.content = "0.5 g 0 0 612 792 re f";
  return page;
}

struct LayoutCase {
  std::string name;
  double w, h, size;
  std::string text;
  std::vector<std::string> placed;   // found in the page's text
  std::vector<std::string> dropped;  // not found
  double record_h;
};

class TextLayoutInBox : public TextBoxTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TextLayoutInBox, PlacesTheLinesThatFit) {
  const LayoutCase& k = GetParam();
  open_at_zoom({PageSpec{}}, 1.0);
  const std::string win =
      add_text(50, 100, k.w, k.h, k.text, std::to_string(static_cast<int>(k.size)));
  EXPECT_EQ(call({"winfo", "exists", win}), "0");
  const std::string text = page_text(*app->session().work(), 0);
  for (const auto& s : k.placed) EXPECT_NE(text.find(s), std::string::npos) << s << " in " << text;
  for (const auto& s : k.dropped) EXPECT_EQ(text.find(s), std::string::npos) << s << " in " << text;
  ASSERT_EQ(app->session().text_objects().size(), 1u);
  const TextObject& r = app->session().text_objects()[0];
  EXPECT_EQ(r.text, k.text);
  EXPECT_DOUBLE_EQ(r.w, k.w);
  EXPECT_DOUBLE_EQ(r.h, k.record_h);
  EXPECT_DOUBLE_EQ(r.size, k.size);
  EXPECT_TRUE(app->session().dirty());
  EXPECT_EQ(app->status_line().cget("-text"),
            "Text added. Double-click Paperwren text to edit its contents.");
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TextLayoutInBox,
    ::testing::Values(
        // 25 characters a line, 18.9 points apart: three lines end at 51.8, within 52.
        LayoutCase{"ThreeLinesJustFit",
                   200,
                   52,
                   14,
                   "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo",
                   {"alpha bravo charlie delta", "echo foxtrot golf hotel", "india juliet kilo"},
                   {},
                   52},
        // 8 / (72 x 0.55) is below one, raised to one character a line.
        LayoutCase{"NarrowBoxOneCharacter", 8, 300, 72, "wxy", {"w", "x", "y"}, {}, 300},
        LayoutCase{"LinesWithoutBlank", 200, 40, 14, "Top\nLow", {"Top", "Low"}, {}, 40}),
    [](const auto& info) { return info.param.name; });

struct TooLongCase {
  std::string name;
  double w, h;
  std::string size, text;
};

class TextThatDoesNotFit : public TextBoxTest, public ::testing::WithParamInterface<TooLongCase> {};

// Nothing typed is dropped: the dialog stays open with the whole text and says why.
TEST_P(TextThatDoesNotFit, KeepsTheDialogAndTheText) {
  const TooLongCase& k = GetParam();
  open_at_zoom({PageSpec{}}, 1.0);
  const std::string before = work_bytes();
  app->set_status("before");
  app->open_text_editor(50, 100, k.w, k.h);
  const std::string win = dialog("Add Text");
  ASSERT_FALSE(win.empty());
  call({win + ".body", "insert", "1.0", k.text});
  call({win + ".options.size", "set", k.size});
  call({win + ".add", "invoke"});
  settle();
  EXPECT_EQ(call({"winfo", "exists", win}), "1");
  EXPECT_EQ(call({win + ".body", "get", "1.0", "end-1c"}), k.text);
  EXPECT_EQ(call({win + ".message", "cget", "-text"}),
            "The text does not fit the box: make the box larger or the font smaller.");
  EXPECT_EQ(work_bytes(), before);
  EXPECT_TRUE(app->session().text_objects().empty());
  EXPECT_FALSE(app->session().dirty());
  EXPECT_TRUE(app->undo_stack().empty());
  EXPECT_EQ(app->status_line().cget("-text"), "before");

  // A larger box for the same text... here the smaller font: the same dialog then places it.
  call({win + ".options.size", "set", "2"});
  call({win + ".add", "invoke"});
  settle();
  EXPECT_EQ(call({"winfo", "exists", win}), "0");
  ASSERT_EQ(app->session().text_objects().size(), 1u);
  EXPECT_EQ(app->session().text_objects()[0].text, k.text);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TextThatDoesNotFit,
    ::testing::Values(
        // Three lines of 20 characters need 51.8 points.
        TooLongCase{"SignAndReturn", 155, 28, "14", "Please sign and return by Friday 12 June"},
        TooLongCase{"ThirdLineBelow", 200, 50, "14",
                    "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo"},
        TooLongCase{"BlankLineTakesAPitch", 200, 40, "14", "Top\n\nLow"},
        TooLongCase{"BoxLowerThanTheFont", 30, 10, "14", "Hi"},
        TooLongCase{"HugeFont", 300, 200, "500", "Hi"}),
    [](const auto& info) { return info.param.name; });

// Characters outside the standard fonts are named before anything is written; the user may
// change the text (No) or go on with "?" in their place (Yes).
TEST_F(TextBoxTest, UnwritableCharactersAreNamedFirst) {
  open_at_zoom({PageSpec{}}, 1.0);
  const std::string before = work_bytes();
  app->open_text_editor(50, 100, 300, 100);
  const std::string win = dialog("Add Text");
  call({win + ".body", "insert", "1.0", "Go \u2192 here \u2192 \u03c0 caf\u00e9"});
  dialogs->answers = {false};
  call({win + ".add", "invoke"});
  settle();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].first, "Add Text");
  EXPECT_EQ(dialogs->shown[0].second,
            "These characters cannot be written in the standard fonts: \u2192 \u03c0\n\n"
            "Write each of them as \"?\" and go on?");
  EXPECT_EQ(call({"winfo", "exists", win}), "1");
  EXPECT_EQ(call({win + ".message", "cget", "-text"}),
            "These characters cannot be written in the standard fonts: \u2192 \u03c0");
  EXPECT_EQ(work_bytes(), before);
  EXPECT_TRUE(app->session().text_objects().empty());

  dialogs->answers = {true};
  call({win + ".add", "invoke"});
  settle();
  EXPECT_EQ(call({"winfo", "exists", win}), "0");
  const std::string text = page_text(*app->session().work(), 0);
  EXPECT_NE(text.find("Go ? here ? ? caf\u00e9"), std::string::npos) << text;
}

TEST_F(TextBoxTest, WithoutASizeTheRecordIsEstimated) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->open_text_editor(50, 100);
  EXPECT_EQ(call({dialog("Add Text") + ".hint", "cget", "-text"}),
            "Type the text to place at the clicked location.");
  call({"destroy", dialog("Add Text")});
  add_text(50, 100, std::nullopt, std::nullopt, "a rather long line that is never wrapped\nsecond",
           "10");
  EXPECT_NE(page_text(*app->session().work(), 0).find("a rather long line that is never wrapped"),
            std::string::npos);
  const TextObject& r = app->session().text_objects().at(0);
  EXPECT_DOUBLE_EQ(r.w, 47 * 10 * 0.55);
  EXPECT_DOUBLE_EQ(r.h, 2 * 10 * 1.35);
}

struct RefusedCase {
  std::string name, text, size, error;
  std::string family = "Helvetica";
};

class RefusedText : public TextBoxTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedText, LeavesWorkCopyAndDialog) {
  const RefusedCase& k = GetParam();
  open_at_zoom({PageSpec{}}, 1.0);
  app->settings().font_family_var().set(k.family);
  const std::string before = work_bytes();
  const std::string win = add_text(50, 100, 200, 50, k.text, k.size);
  EXPECT_EQ(call({"winfo", "exists", win}), "1");
  EXPECT_EQ(work_bytes(), before);
  EXPECT_TRUE(app->session().text_objects().empty());
  EXPECT_FALSE(app->session().dirty());
  if (k.error.empty()) {
    EXPECT_TRUE(dialogs->shown.empty());
  } else {
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].first, "Add Text Failed");
    EXPECT_EQ(dialogs->shown[0].second, k.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedText,
    ::testing::Values(
        RefusedCase{"Blank", "  \n\t \n", "14", ""},
        RefusedCase{"SizeNotANumber", "Hi", "big", "The font size \"big\" is not a number."},
        RefusedCase{"SizeZero", "Hi", "0", "The font size must be greater than 0."},
        RefusedCase{"UnknownFont", "Hi", "14", "\"Comic\" is not a standard PDF font.", "Comic"}),
    [](const auto& info) { return info.param.name; });

TEST_F(TextBoxTest, PlacedInThePanelsFontAndColour) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->settings().font_family_var().set("Courier");
  app->settings().set_text_color({1, 0, 0});
  add_text(50, 100, 300, 100, "MMMM", "40");
  EXPECT_TRUE(file_uses_font("Courier"));
  const TextObject& r = app->session().text_objects().at(0);
  EXPECT_EQ(r.font_family, "Courier");
  EXPECT_EQ(r.color, (RgbColor{1, 0, 0}));
  EXPECT_GT(pixels_near(render_work(), 50, 100, 150, 140, {255, 0, 0}), 50);
}

struct HitCase {
  PagePoint p;
  bool hits;
};

class DoubleClickHit : public TextBoxTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(DoubleClickHit, MarginsAroundTheBox) {
  open_at_zoom({sized_page(100, 100)}, 4.0);  // a quarter point per pixel
  place_text("boxed", 20, 30, 40, 20, 10);
  const auto [x, y] = window_xy(GetParam().p);
  tk::Event e;
  e.x = x;
  e.y = y;
  app->edit_text_at(e);
  const std::string win = dialog("Edit Paperwren Text");
  EXPECT_EQ(!win.empty(), GetParam().hits);
  if (win.empty()) {
    EXPECT_EQ(app->status_line().cget("-text"),
              "Only text added during this Paperwren session can currently be edited.");
  } else {
    EXPECT_EQ(call({win + ".body", "get", "1.0", "end-1c"}), "boxed");
  }
}

INSTANTIATE_TEST_SUITE_P(Points, DoubleClickHit,
                         ::testing::Values(HitCase{{64, 40}, true}, HitCase{{64.25, 40}, false},
                                           HitCase{{16, 40}, true}, HitCase{{15.75, 40}, false},
                                           HitCase{{40, 20}, true}, HitCase{{40, 19.75}, false},
                                           HitCase{{40, 54}, true}, HitCase{{40, 54.25}, false}));

TEST_F(TextBoxTest, TheLaterOfOverlappingBoxesIsEdited) {
  open_at_zoom({PageSpec{}}, 1.0);
  for (const char* text : {"older", "newer"}) place_text(text, 100, 100, 100, 30, 12);
  press_at({120, 110});
  press_at({120, 110});  // the second press of a double-click
  const std::string win = dialog("Edit Paperwren Text");
  ASSERT_FALSE(win.empty());
  EXPECT_EQ(call({win + ".body", "get", "1.0", "end-1c"}), "newer");
}

TEST_F(TextBoxTest, UpdateTextCoversTheOldBoxAndKeepsFontAndColour) {
  open_at_zoom({grey_page()}, 1.0);
  app->settings().font_family_var().set("Times-Roman");
  app->settings().set_text_color({0, 0, 1});
  add_text(100, 200, 300, 40, "Hello wide world", "20");
  const TextObject added = app->session().text_objects().at(0);
  // The end of the line, in blue.
  EXPECT_GT(pixels_near(render_work(), 170, 200, 400, 225, {0, 0, 255}), 20);

  app->settings().font_family_var().set("Courier");
  app->settings().set_text_color({0, 0, 0});
  const std::string win = edit_dialog_at({110, 210});
  ASSERT_FALSE(win.empty());
  EXPECT_EQ(call({win + ".body", "get", "1.0", "end-1c"}), "Hello wide world");
  // Two lines need 47 points of the box's 40: refused, with the dialog and the text kept.
  const std::string before = work_bytes();
  submit_text(win, "Bye\nsecond line below the box");
  EXPECT_EQ(call({"winfo", "exists", win}), "1");
  EXPECT_EQ(call({win + ".message", "cget", "-text"}),
            "The text does not fit the box: make the box larger or the font smaller.");
  EXPECT_EQ(work_bytes(), before);
  EXPECT_EQ(app->session().text_objects().at(0).text, "Hello wide world");

  submit_text(win, "Bye");
  EXPECT_EQ(call({"winfo", "exists", win}), "0");

  const RasterImage page = render_work();
  // The cover: from 2 points left of the box to 4 right, one font size above it, down to its
  // bottom edge.
  EXPECT_EQ(pixels_near(page, 170, 200, 400, 225, {0, 0, 255}), 0);
  EXPECT_TRUE(is_white(page, 300, 210));
  EXPECT_TRUE(is_white(page, 99, 181));
  EXPECT_TRUE(is_white(page, 403, 239));
  EXPECT_FALSE(is_white(page, 97, 210));
  EXPECT_FALSE(is_white(page, 406, 210));
  EXPECT_FALSE(is_white(page, 300, 178));
  const std::string text = page_text(*app->session().work(), 0);
  EXPECT_NE(text.find("Bye"), std::string::npos);
  EXPECT_TRUE(file_uses_font("Times-Roman"));
  EXPECT_FALSE(file_uses_font("Courier"));

  const TextObject& r = app->session().text_objects().at(0);
  EXPECT_EQ(r.text, "Bye");
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h, r.size),
            std::tie(added.x, added.y, added.w, added.h, added.size));
  EXPECT_TRUE(app->session().dirty());
}

TEST_F(TextBoxTest, RecordsFollowTheirPageThroughDeleteUndoAndRedo) {
  open_at_zoom({text_page("One"), text_page("Two"), text_page("Three")}, 1.0);
  app->go_to_page(1);
  app->render();
  add_text(100, 300, 200, 40, "Hello");
  ASSERT_EQ(app->session().text_objects().at(0).page, 1);

  app->go_to_page(0);
  app->render();
  dialogs->answers = {true};
  app->delete_page();
  ASSERT_EQ(app->page(), 0);
  EXPECT_EQ(app->session().text_objects().at(0).page, 0) << "the record moved down with its page";

  const std::string win = edit_dialog_at({120, 310});
  ASSERT_FALSE(win.empty()) << "the box on the page shown answers its double-click";
  submit_text(win, "Changed");
  EXPECT_NE(page_text(*app->session().work(), 0).find("Changed"), std::string::npos);
  EXPECT_NE(page_text(*app->session().work(), 0).find("Two"), std::string::npos);
  EXPECT_EQ(page_text(*app->session().work(), 1).find("Changed"), std::string::npos);

  // Each Undo and Redo brings back the records of its state.
  app->undo();
  EXPECT_EQ(app->session().text_objects().at(0).text, "Hello");
  app->undo();
  ASSERT_EQ(app->status_line().cget("-text"), "Undid: Delete Page");
  EXPECT_EQ(app->session().text_objects().at(0).page, 1);
  app->undo();
  ASSERT_EQ(app->status_line().cget("-text"), "Undid: Text");
  EXPECT_TRUE(app->session().text_objects().empty());
  app->redo();
  app->redo();
  ASSERT_EQ(app->session().text_objects().size(), 1u);
  EXPECT_EQ(app->session().text_objects()[0].page, 0);
  EXPECT_EQ(app->session().text_objects()[0].text, "Hello");

  // Deleting the record's own page drops it; the edit then finds nothing there.
  dialogs->answers = {true};
  app->delete_page();
  EXPECT_TRUE(app->session().text_objects().empty());
}

TEST_F(TextBoxTest, RecordsTurnWithTheirPage) {
  open_at_zoom({grey_page(), text_page("Other")}, 1.0);
  add_text(100, 100, 200, 40, "Hello");
  app->rotate(90);
  // A clockwise quarter turn of the 612 x 792 page: the box now lies at x 792 - 140, y 100,
  // 40 wide and 200 high, where the page shows it.
  const TextObject& r = app->session().text_objects().at(0);
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(652.0, 100.0, 40.0, 200.0));
  EXPECT_EQ(app->session().text_objects().at(0).page, 0);

  const std::string win = edit_dialog_at({670, 150});
  ASSERT_FALSE(win.empty());
  submit_text(win, "Turn");
  EXPECT_NE(page_text(*app->session().work(), 0).find("Turn"), std::string::npos);
  EXPECT_EQ(page_text(*app->session().work(), 1).find("Turn"), std::string::npos);
  // The cover lies over the turned box, where the old text shows: white around its middle.
  const RasterImage shown = render_work(0);
  EXPECT_TRUE(is_white(shown, 660, 250));

  app->rotate(-90);
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(100.0, 100.0, 200.0, 40.0));
}

// An edited text leaves the file: the saved file holds only the last text, read as an attacker
// reads it, while the page looks as it did when the old text lay under a cover and the other
// page is untouched.
TEST_F(TextBoxTest, EditedTextIsGoneFromTheSavedFile) {
  open_at_zoom({text_page("Kept words"), text_page("Other page")}, 1.0);
  const fs::path original = *app->session().path();
  const std::string family = app->settings().font_family();
  const RgbColor color = app->settings().text_color();
  add_text(100, 300, 200, 40, "OLDVALUE");
  ASSERT_EQ(app->session().text_objects().size(), 1u);
  const auto edit = [&](const std::string& text) {
    const std::string win = edit_dialog_at({110, 310});
    ASSERT_FALSE(win.empty());
    submit_text(win, text);
    ASSERT_EQ(call({"winfo", "exists", win}), "0");
  };
  edit("NEWVALUE");
  // Edited twice: the first edit's text goes as well.
  edit("LASTVALUE");
  const fs::path saved = files / "saved.pdf";
  dialogs->files.push_back(saved.string());
  app->saveas();
  ASSERT_EQ(app->status_line().cget("-text"), "Saved saved.pdf");

  const std::string everything = every_object_decoded(saved);
  const std::string text = pdftotext(saved);
  EXPECT_NE(text.find("LASTVALUE"), std::string::npos) << text;
  EXPECT_NE(text.find("Kept words"), std::string::npos) << text;
  EXPECT_NE(everything.find("LASTVALUE"), std::string::npos);
  for (const char* gone : {"OLDVALUE", "NEWVALUE"}) {
    EXPECT_EQ(everything.find(gone), std::string::npos) << gone << " is still in the file";
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " is still in the text";
  }
  EXPECT_TRUE(passes_qpdf_check(saved));

  // The page as the cover over the old text showed it: the same drawings one over another.
  const fs::path layered = files / "layered.pdf";
  fs::copy_file(original, layered);
  PDFBackend reference;
  reference.open(layered.string());
  const auto placed = place_text_box("OLDVALUE", 0, 100, 300, 200, 40, 14, family, color);
  ASSERT_TRUE(placed);
  reference.add_marks(0, placed->marks);
  for (const char* value : {"NEWVALUE", "LASTVALUE"}) {
    reference.add_marks(0, *rewrite_text_box(placed->record, value));
  }
  EXPECT_TRUE(RenderDocument(saved.string()).render(0, 1.0) ==
              RenderDocument(layered.string()).render(0, 1.0))
      << "the edited page looks as before";
  EXPECT_TRUE(RenderDocument(saved.string()).render(1, 1.0) ==
              RenderDocument(original.string()).render(1, 1.0))
      << "the other page is untouched";

  // Undo brings the previous text back, and its next edit takes it away again.
  app->undo();
  EXPECT_NE(page_text(*app->session().work(), 0).find("NEWVALUE"), std::string::npos);
  EXPECT_EQ(app->session().text_objects().at(0).text, "NEWVALUE");
  edit("FINALVALUE");
  EXPECT_EQ(every_object_decoded(*app->session().work()).find("NEWVALUE"), std::string::npos);
}

// The line that says why a dialog stayed open goes once the text changes.
TEST_F(TextBoxTest, TheReasonADialogStayedOpenGoesWhenTheTextChanges) {
  open_at_zoom({PageSpec{}}, 1.0);
  place_text("Hello", 100, 100, 100, 30, 12);
  const std::string does_not_fit =
      "The text does not fit the box: make the box larger or the font smaller.";
  for (const bool adding : {true, false}) {
    SCOPED_TRACE(adding ? "Add Text" : "Edit Text");
    std::string win, button;
    if (adding) {
      app->open_text_editor(50, 300, 30, 10);
      win = dialog("Add Text");
      button = win + ".add";
    } else {
      win = edit_dialog_at({110, 110});
      button = win + ".update";
    }
    ASSERT_FALSE(win.empty());
    call({win + ".body", "delete", "1.0", "end"});
    call({win + ".body", "insert", "1.0", "a text far too long for the box it is in"});
    call({button, "invoke"});
    settle();
    ASSERT_EQ(call({win + ".message", "cget", "-text"}), does_not_fit);
    call({win + ".body", "insert", "end", "!"});
    settle();
    EXPECT_EQ(call({win + ".message", "cget", "-text"}), "");
    // Told again after the next refusal, and gone again after the next change.
    call({button, "invoke"});
    settle();
    EXPECT_EQ(call({win + ".message", "cget", "-text"}), does_not_fit);
    call({win + ".body", "delete", "1.0"});
    settle();
    EXPECT_EQ(call({win + ".message", "cget", "-text"}), "");
    call({"destroy", win});
    settle();
  }
}

// A box placed by a click is as wide as its text: editing it to a text of the same length fits,
// one character more does not.
TEST_F(TextBoxTest, EditOfAClickedTextKeepsToItsWidth) {
  open_at_zoom({PageSpec{}}, 1.0);
  add_text(50, 100, std::nullopt, std::nullopt, "a line of text that fixes the width here", "13");
  ASSERT_EQ(app->session().text_objects().size(), 1u);
  for (const auto& [text, fits] : std::vector<std::pair<std::string, bool>>{
           {"a line of text that fixes the width here!", false},
           {"A LINE OF TEXT THAT FIXES THE WIDTH HERE", true}}) {
    SCOPED_TRACE(text);
    const std::string win = edit_dialog_at({60, 100});
    ASSERT_FALSE(win.empty());
    submit_text(win, text);
    EXPECT_EQ(call({"winfo", "exists", win}), fits ? "0" : "1");
    EXPECT_EQ(app->session().text_objects()[0].text == text, fits);
    if (!fits) call({"destroy", win});
  }
}

}  // namespace
}  // namespace paperwren::testing
