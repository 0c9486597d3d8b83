#include "app/model/form_widgets.hpp"

#include <gtest/gtest.h>

namespace paperwren {
namespace {

TEST(DisplayName, ShowsNamesAsWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"first_name", "First Name"},
      {"  __zip_code__ ", "Zip Code"},
      {"ADDRESS_line2b", "Address Line2B"},
      {"o'neil-smith", "O'Neil-Smith"},
      {"caf\u00e9_ol\u00e9", "Caf\u00e9 Ol\u00e9"},
      {"Form.sub.Field", "Form.Sub.Field"},
      {"___", ""},
      {"", ""},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(display_name(name), shown) << name;
}

TEST(ToggledValue, OffValuesTurnOnAndEverythingElseTurnsOff) {
  const struct {
    const char* value;
    const char* on_value;
    const char* written;
  } cases[] = {
      {"", "/On", "/On"},      {"/Off", "/On", "/On"}, {"Off", "/Agree", "/Agree"},
      {"/Yes", "/On", "/Off"}, {"/On", "/On", "/Off"}, {"Maybe", "/Yes", "/Off"},
      {"", "", "/Yes"},
  };
  for (const auto& k : cases) {
    FormWidgetInfo w;
    w.type = "/Btn";
    w.value = k.value;
    w.on_value = k.on_value;
    EXPECT_EQ(toggled_value(w), k.written) << "value " << k.value;
  }
}

TEST(ClickedButtonValue, RadioButtonsChooseThemselvesAndCheckBoxesToggle) {
  const auto button = [](const std::string& name, const std::string& on, const std::string& value) {
    FormWidgetInfo w;
    w.name = name;
    w.type = "/Btn";
    w.on_value = on;
    w.value = value;
    return w;
  };
  // A group whose value is /B: /A and /C are chosen, /B clears; a lone box marked /Yes clears.
  const std::vector<FormWidgetInfo> widgets = {
      button("g", "/A", "/B"), button("g", "/B", "/B"), button("g", "/C", "/B"),
      button("box", "/On", "/Yes"), button("other", "/B", "")};
  const std::vector<std::string> written = {"/A", "/Off", "/C", "/Off", "/B"};
  for (size_t i = 0; i < widgets.size(); ++i) {
    EXPECT_EQ(clicked_button_value(widgets, i), written[i]) << i;
  }
}

FormWidgetInfo widget(const std::string& name, std::vector<double> rect) {
  FormWidgetInfo w;
  w.name = name;
  w.rect = std::move(rect);
  return w;
}

// User space to display points of an upright 612 x 792 page: y flips.
const Matrix UPRIGHT{1, 0, 0, -1, 0, 792};

TEST(WidgetAt, HitsInclusiveBoundsAndPrefersTheLaterOfOverlappingWidgets) {
  const std::vector<FormWidgetInfo> widgets = {
      widget("under", {100, 500, 300, 520}),
      widget("over", {250, 510, 400, 560}),
      widget("swapped", {500, 100, 450, 50}),
      widget("no_rect", {}),
  };
  const struct {
    PagePoint p;
    std::optional<size_t> hit;
  } cases[] = {
      {{150, 280}, 0},  // inside the first only (y 792 - 520 .. 792 - 500)
      {{260, 275}, 1},  // where both overlap: the later one
      {{100, 272}, 0},  // top-left corner on the border line
      {{300, 292}, 0},  // bottom-right corner on the border line
      {{99.9, 280}, std::nullopt},
      {{475, 720}, 2},  // corners stored swapped
      {{450, 692}, 2},
      {{475, 691}, std::nullopt},
      {{10, 10}, std::nullopt},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(widget_at(widgets, UPRIGHT, k.p), k.hit) << k.p.x << "," << k.p.y;
  }
}

TEST(WidgetAt, FollowsTheDisplayMapOfTurnedAndCroppedPages) {
  const std::vector<FormWidgetInfo> widgets = {widget("field", {100, 500, 300, 520})};
  // A page turned a quarter clockwise: user (x, y) shows at (y, x) on a 792 x 612 display.
  const Matrix turned{0, 1, 1, 0, 0, 0};
  EXPECT_EQ(widget_at(widgets, turned, {510, 200}), 0u);
  EXPECT_EQ(widget_at(widgets, turned, {200, 282}), std::nullopt);
  // A crop box starting at (50, 100) of an upright page with crop height 600.
  const Matrix cropped{1, 0, 0, -1, -50, 700};
  EXPECT_EQ(widget_at(widgets, cropped, {60, 190}), 0u);
  EXPECT_EQ(widget_at(widgets, cropped, {150, 280}), std::nullopt);
}

}  // namespace
}  // namespace paperwren
