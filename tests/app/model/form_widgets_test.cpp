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

// Siblings named alike by form designers each get a label of their own: their /TU, else their
// on-state names where each has its own, else their positions.
TEST(FieldLabels, TellFieldsThatReadAlikeApart) {
  const auto field = [](const std::string& name, const std::string& type,
                        std::vector<std::string> on_values, const std::string& user_name = "") {
    FormFieldInfo f;
    f.name = name;
    f.type = type;
    f.on_values = std::move(on_values);
    f.user_name = user_name;
    return f;
  };
  const std::string parent = "Topmostsubform[0].Page1[0].";
  const std::vector<std::pair<FormFieldInfo, std::string>> cases = {
      {field(parent + "f1_1[0]", "/Tx", {}), "F1 1"},
      {field(parent + "c1_1[0]", "/Btn", {"/1"}), "C1 1 (1)"},
      {field(parent + "c1_1[1]", "/Btn", {"/2"}), "C1 1 (2)"},
      {field(parent + "c1_1[2]", "/Btn", {"/Single"}), "C1 1 (Single)"},
      // Both turn on as /Yes: their states say nothing, their places do.
      {field(parent + "c1_2[0]", "/Btn", {"/Yes"}), "C1 2 (1 of 3)"},
      {field(parent + "c1_2[1]", "/Btn", {"/Yes"}), "C1 2 (2 of 3)"},
      {field(parent + "c1_2[2]", "/Btn", {"/No"}), "C1 2 (3 of 3)"},
      // Its own /TU sets it apart from the sibling without one.
      {field(parent + "c1_3[0]", "/Btn", {"/Yes"}, "I agree"), "I agree"},
      {field(parent + "c1_3[1]", "/Btn", {"/Yes"}), "C1 3"},
      // A radio group has several states, none of them its own label.
      {field(parent + "c2_1[0]", "/Btn", {"/A", "/B"}), "C2 1 (1 of 2)"},
      {field("Page2[0].c2_1[0]", "/Btn", {"/C"}), "C2 1 (2 of 2)"},
      // Text fields that read alike are numbered.
      {field("a.city", "/Tx", {}), "City (1 of 2)"},
      {field("b.city", "/Tx", {}), "City (2 of 2)"},
  };
  std::vector<FormFieldInfo> fields;
  for (const auto& [f, label] : cases) fields.push_back(f);
  const auto labels = field_labels(fields);
  ASSERT_EQ(labels.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(labels[i], cases[i].second) << fields[i].name;

  EXPECT_EQ(field_label_of(fields, parent + "c1_1[1]"), "C1 1 (2)");
  EXPECT_EQ(field_label_of(fields, parent + "f1_1[0]"), "F1 1");
  EXPECT_EQ(field_label_of(fields, "form[0].not_listed[0]"), "Not Listed")
      << "a widget the field list lacks";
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
