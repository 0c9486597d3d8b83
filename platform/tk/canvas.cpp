/*
 * Issues Tk canvas commands as lists of separate words. Each method assembles the subcommand, any
 * coordinates formatted as decimal text and any option name and value pairs, then sends them
 * through the Widget's call. Replies come back as strings, and list replies are split by the
 * interpreter and parsed into numbers where needed. The methods keep no state; every item lives in
 * the Tk canvas itself.
 */
#include "platform/tk/canvas.hpp"

#include <cstdio>
#include <string>

namespace paperwren::tk {

namespace {

// Canvas coordinates are pixels; a thousandth of one is finer than anything drawn.
std::string num(double v) {
  char buf[32];
  // Three decimals are always written, so 12.34567 becomes "12.346".
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// An empty reply reads as 0 instead of making stod throw.
double to_double(const std::string& text) { return text.empty() ? 0.0 : std::stod(text); }

std::vector<std::string> create_words(const char* type, const std::vector<double>& xy,
                                      const Options& options) {
  std::vector<std::string> words{"create", type};
  for (double v : xy) words.push_back(num(v));
  // Each option adds its name and its value as two words, so a value containing spaces stays one
  // word.
  for (const auto& [name, value] : options) {
    words.push_back(name);
    words.push_back(value);
  }
  return words;
}

}  // namespace

std::string Canvas::create_rectangle(double x1, double y1, double x2, double y2,
                                     const Options& options) const {
  return call(create_words("rectangle", {x1, y1, x2, y2}, options));
}

std::string Canvas::create_line(const std::vector<double>& xy, const Options& options) const {
  return call(create_words("line", xy, options));
}

std::string Canvas::create_image(double x, double y, const Options& options) const {
  return call(create_words("image", {x, y}, options));
}

std::string Canvas::create_text(double x, double y, const Options& options) const {
  return call(create_words("text", {x, y}, options));
}

std::string Canvas::create_window(double x, double y, const Options& options) const {
  return call(create_words("window", {x, y}, options));
}

// A tag removes every item that carries it.
void Canvas::delete_items(const std::string& tag_or_id) const { call({"delete", tag_or_id}); }

std::vector<double> Canvas::coords(const std::string& item) const {
  std::vector<double> out;
  // The reply is a Tcl list of numbers, and each element is parsed on its own.
  for (const auto& v : tk().split_list(call({"coords", item}))) out.push_back(to_double(v));
  return out;
}

void Canvas::itemconfigure(const std::string& item, const Options& options) const {
  std::vector<std::string> words{"itemconfigure", item};
  for (const auto& [name, value] : options) {
    words.push_back(name);
    words.push_back(value);
  }
  call(words);
}

std::string Canvas::itemcget(const std::string& item, const std::string& option) const {
  return call({"itemcget", item, option});
}

std::string Canvas::type(const std::string& item) const { return call({"type", item}); }

std::vector<std::string> Canvas::find_overlapping(double x1, double y1, double x2,
                                                  double y2) const {
  // The reply lists the ids of the items that overlap the rectangle, in the canvas's stacking
  // order.
  return tk().split_list(call({"find", "overlapping", num(x1), num(y1), num(x2), num(y2)}));
}

std::vector<std::string> Canvas::gettags(const std::string& item) const {
  return tk().split_list(call({"gettags", item}));
}

std::vector<int> Canvas::bbox(const std::string& tag_or_id) const {
  std::vector<int> out;
  // Tk replies with whole numbers here; an empty reply splits into no elements and gives an empty
  // vector.
  for (const auto& v : tk().split_list(call({"bbox", tag_or_id}))) out.push_back(std::stoi(v));
  return out;
}

void Canvas::set_scroll_region(int x1, int y1, int x2, int y2) const {
  // The four bounds go in as one option value of four space-separated words.
  configure({{"-scrollregion", std::to_string(x1) + " " + std::to_string(y1) + " " +
                                   std::to_string(x2) + " " + std::to_string(y2)}});
}

void Canvas::yview_scroll(int units) const {
  call({"yview", "scroll", std::to_string(units), "units"});
}

// The reply takes the current scroll position into account, so the same window x maps to different
// canvas x as the view scrolls.
double Canvas::canvasx(double x) const { return to_double(call({"canvasx", num(x)})); }

double Canvas::canvasy(double y) const { return to_double(call({"canvasy", num(y)})); }

}  // namespace paperwren::tk
