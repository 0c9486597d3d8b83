/*
 * Drives the properties panel through AppTest. Each mode given to rebuild_properties must produce
 * a fixed list of widget texts, all placed by a single geometry manager. A missing or empty mode
 * shows the armed tool's layout. Spin boxes write integer settings, which fall back to their
 * defaults when the value is empty, not a number or out of range. The text and ink colour choosers
 * each write only their own colour. The HexColor case checks parse_hex_color and to_hex_color
 * directly.
 */
#include <set>

#include "app/model/hex_color.hpp"
#include "tests/app/app_fixture.hpp"

namespace paperwren::testing {
namespace {

class PropertiesPanelTest : public AppTest {
 protected:
  // The texts of the panel's widgets, in creation order, and the one manager they all use.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& w : app->properties_frame().children()) {
      // A Spinbox has no -text, so it is written as its range, for example "[spin 6.0..72.0]".
      // That way one list of strings describes a whole layout.
      if (call({"winfo", "class", w.path()}) == "Spinbox") {
        out.push_back("[spin " + w.cget("-from") + ".." + w.cget("-to") + "]");
      } else {
        out.push_back(w.cget("-text"));
      }
    }
    return out;
  }
  std::set<std::string> managers() {
    // A set, so a layout passes only when every child reports the same manager; the expected set
    // has exactly one entry.
    std::set<std::string> out;
    for (const auto& w : app->properties_frame().children())
      out.insert(call({"winfo", "manager", w.path()}));
    return out;
  }
  tk::Widget part(const std::string& name) {
    return widget(app->properties_frame().path() + "." + name);
  }
};

struct Layout {
  // Optional, so that both std::nullopt and an empty string can be checked as a missing mode.
  std::optional<std::string> mode;
  std::vector<std::string> texts;
  std::string manager;
};

const std::string NOTE = "Choose a tool to see its options here.";

class PanelLayoutTest : public PropertiesPanelTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(PanelLayoutTest, EachModeHasItsOwnLayout) {
  start();
  // A layout of another kind first: each call starts from an empty panel.
  app->rebuild_properties(GetParam().manager == "grid" ? "signature" : "draw");
  // The previous call built a layout under the other manager ("signature" uses pack, "draw" uses
  // grid). Any widget left over from it would add a second manager to managers() and fail the
  // check.
  app->rebuild_properties(GetParam().mode);
  EXPECT_EQ(texts(), GetParam().texts);
  EXPECT_EQ(managers(), std::set<std::string>{GetParam().manager});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PanelLayoutTest,
    ::testing::Values(
        Layout{"textbox",
               {"Font", "Helvetica", "Size", "[spin 6.0..72.0]", "Text Color", "Choose Color",
                "Drag a text box on the page, then type."},
               "grid"},
        Layout{"draw",
               {"Pen Width", "[spin 1.0..20.0]", "Ink Color", "Choose Color",
                "Ink appears live while you draw."},
               "grid"},
        Layout{"highlight",
               {"Highlight", "Yellow \u2022 translucent", "Drag across the area to highlight."},
               "grid"},
        Layout{"redactmark",
               {"SECURE REDACTION",
                "Drag over sensitive content. The red preview is only a mark until Apply "
                "Redactions is used.",
                "APPLY REDACTIONS"},
               "pack"},
        Layout{"signature", {"SIGNATURE", "Draw Signature", "Import Signature"}, "pack"},
        Layout{"select", {NOTE}, "pack"}, Layout{"check", {NOTE}, "pack"},
        Layout{std::nullopt, {NOTE}, "pack"}, Layout{"", {NOTE}, "pack"}));

TEST_F(PropertiesPanelTest, StartsWithTheNoteAndTheSettingsOfTheWindow) {
  start();
  EXPECT_EQ(texts(), std::vector<std::string>{NOTE});
  EXPECT_EQ(app->settings().text_color(), (RgbColor{0, 0, 0}));
  EXPECT_EQ(app->settings().font_family_var().get(), "Helvetica");
}

TEST_F(PropertiesPanelTest, WithoutAModeTheArmedToolIsShown) {
  start();
  // Arming needs a document.
  open_document({PageSpec{}});
  app->arm("highlight");
  app->rebuild_properties();
  EXPECT_EQ(texts().front(), "Highlight");
  // An empty mode string is treated like no argument, so the armed highlight tool still leads the
  // panel.
  app->rebuild_properties("");
  EXPECT_EQ(texts().front(), "Highlight");
  // A tool button rebuilds the panel for whatever tool is armed once it has run.
  app->arm("redactmark");
  generate(app->tool_button("redactmark")->frame.path() + ".caption", "<ButtonPress-1>");
  EXPECT_EQ(texts().front(), "SECURE REDACTION");
  // So does the side panel's "Import Signature", which arms the signature tool.
  app->arm("signature");
  widget(".main.side.import_signature").call({"invoke"});
  EXPECT_EQ(texts().front(), "SIGNATURE");
}

TEST_F(PropertiesPanelTest, SpinBoxesFeedTheirSettingsAndTakeOnlyDigits) {
  struct Case {
    std::string mode, spin;
    // A pointer to the setting's accessor, so one loop body can check both spin boxes against
    // their own variable.
    const TkVar& (ToolSettings::*setting)() const;
    std::string start;
  };
  start();
  for (const auto& c : {Case{"textbox", "size", &ToolSettings::text_size_var, "14"},
                        Case{"draw", "width", &ToolSettings::pen_width_var, "3"}}) {
    SCOPED_TRACE(c.mode);
    app->rebuild_properties(c.mode);
    const auto spin = part(c.spin);
    EXPECT_EQ(spin.call({"get"}), c.start);
    // buttonup raises the value by one: 14 becomes 15 for the text size, 3 becomes 4 for the pen
    // width.
    spin.call({"invoke", "buttonup"});
    EXPECT_EQ((app->settings().*c.setting)().get_int(), std::stoi(c.start) + 1);
    // The spin box's validation refuses the letter, so the variable keeps start plus one.
    spin.call({"insert", "end", "x"});
    EXPECT_EQ((app->settings().*c.setting)().get_int(), std::stoi(c.start) + 1);
    // Only numbers up to the maximum can be typed; an emptied box reads as the default.
    spin.call({"delete", "0", "end"});
    EXPECT_EQ((app->settings().*c.setting)().get(), "");
    // With the box emptied, get_int_or returns the fallback it was given: 14 or 3.
    EXPECT_EQ((app->settings().*c.setting)().get_int_or(std::stoi(c.start), 1, 99),
              std::stoi(c.start));
    spin.call({"insert", "end", "9"});
    spin.call({"insert", "end", "9"});
    // After one "9", a second would make 99, which is past both maxima (72 and 20). It is refused,
    // so the box still reads "9".
    EXPECT_EQ(spin.call({"get"}), "9") << "99 is past the maximum";
  }
  app->settings().text_size_var().set("");
  app->settings().pen_width_var().set("abc");
  // An empty or non-numeric variable reads as the default: 14 for the text size, 3 for the pen
  // width.
  EXPECT_EQ(app->settings().text_size(), 14);
  EXPECT_EQ(app->settings().pen_width(), 3);
  app->settings().text_size_var().set("73");
  app->settings().pen_width_var().set("0");
  // Out of range falls back too: 73 is above the text size maximum of 72, and 0 is below the pen
  // width minimum of 1.
  EXPECT_EQ(app->settings().text_size(), 14);
  EXPECT_EQ(app->settings().pen_width(), 3);
  app->settings().text_size_var().set("72");
  app->settings().pen_width_var().set("20");
  // The limits themselves are accepted: 72 and 20 are returned as set.
  EXPECT_EQ(app->settings().text_size(), 72);
  EXPECT_EQ(app->settings().pen_width(), 20);
}

TEST_F(PropertiesPanelTest, ChosenFontCarriesOverIntoTheNextMenu) {
  start();
  app->rebuild_properties("textbox");
  const auto menu = part("font").cget("-menu");
  // Entry 2 of the font menu is Courier, the third of the choices listed below.
  call({menu, "invoke", "2"});
  EXPECT_EQ(app->settings().font_family_var().get(), "Courier");
  app->rebuild_properties("draw");
  app->rebuild_properties("textbox");
  EXPECT_EQ(part("font").cget("-text"), "Courier");
  std::vector<std::string> choices;
  for (int i = 0; i <= 2; ++i)
    choices.push_back(call({part("font").cget("-menu"), "entrycget", std::to_string(i), "-label"}));
  EXPECT_EQ(choices, (std::vector<std::string>{"Helvetica", "Times-Roman", "Courier"}));
}

TEST_F(PropertiesPanelTest, TextAndInkColoursAreChosenApart) {
  start();
  // Text panel: its own colour, the ink untouched.
  app->rebuild_properties("textbox");
  // The scripted chooser answers in turn: "#336699" first, then std::nullopt, which stands for a
  // cancelled chooser.
  dialogs->colors = {"#336699", std::nullopt};
  part("color").call({"invoke"});
  // Each pair of hex digits divided by 255: 0x33 gives 0.2, 0x66 gives 0.4 and 0x99 gives 0.6.
  EXPECT_EQ(app->settings().text_color(), (RgbColor{0.2, 0.4, 0.6}));
  part("color").call({"invoke"});  // cancelled
  EXPECT_EQ(app->settings().text_color(), (RgbColor{0.2, 0.4, 0.6}));
  EXPECT_EQ(app->settings().pen_color(), "#e21b2d");

  // Draw panel: the ink, as six hexadecimal digits whatever form the chooser answers in.
  app->rebuild_properties("draw");
  // The three-digit form: each digit is doubled, so "#0f0" is stored as "#00ff00".
  dialogs->colors = {"#0f0", std::nullopt};
  part("color").call({"invoke"});
  EXPECT_EQ(app->settings().pen_color(), "#00ff00");
  part("color").call({"invoke"});
  EXPECT_EQ(app->settings().pen_color(), "#00ff00");
  EXPECT_EQ(app->settings().text_color(), (RgbColor{0.2, 0.4, 0.6}));

  // Every opening of a chooser is recorded, the cancelled ones included, giving four titles in the
  // order the buttons were pressed.
  std::vector<std::string> titles;
  for (const auto& [title, text] : dialogs->shown) titles.push_back(title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Choose Text Color", "Choose Text Color",
                                              "Choose Pen Color", "Choose Pen Color"}));
}

TEST(HexColor, ReadsTheToolkitsFormsAndWritesSixDigits) {
  struct Case {
    std::string text;
    std::optional<RgbColor> color;
  };
  // Accepted forms have 3, 6 or 12 hex digits. "#00000000ffff" uses four digits per channel, so
  // ffff gives 1 for blue. "#12345", "#gg0000", "#" and a colour name all give std::nullopt.
  for (const auto& c : std::vector<Case>{{"#ff0000", RgbColor{1, 0, 0}},
                                         {"#0f0", RgbColor{0, 1, 0}},
                                         {"#00000000ffff", RgbColor{0, 0, 1}},
                                         {"#336699", RgbColor{0.2, 0.4, 0.6}},
                                         {"red", std::nullopt},
                                         {"#12345", std::nullopt},
                                         {"#gg0000", std::nullopt},
                                         {"#", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hex_color(c.text), c.color);
  }
  EXPECT_EQ(to_hex_color({0.2, 0.4, 0.6}), "#336699");
  // Channels are clamped before writing: 1.5 gives ff and -1 gives 00. 0.5 times 255 is 127.5,
  // which is written as 80 (128).
  EXPECT_EQ(to_hex_color({1.5, -1, 0.5}), "#ff0080");
}

}  // namespace
}  // namespace paperwren::testing
