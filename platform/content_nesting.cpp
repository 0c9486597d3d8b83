#include "platform/content_nesting.hpp"

#include <algorithm>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <vector>

namespace paperwren {

namespace {

// Follows the operators that open and close nested sequences.
class NestingFilter : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    if (token.getType() != QPDFTokenizer::tt_word) return;
    const std::string& op = token.getValue();
    if (op == "q") {
      open_.push_back(Open::state);
    } else if (op == "Q") {
      if (!close(Open::state)) ++result_.unmatched_restores;
    } else if (op == "BT") {
      open_.push_back(Open::text);
    } else if (op == "ET") {
      close(Open::text);
    } else if (op == "BMC" || op == "BDC") {
      open_.push_back(Open::marked);
    } else if (op == "EMC") {
      close(Open::marked);
    }
    // Unmatched "ET" and "EMC" are left alone: readers ignore them and nothing drawn later
    // depends on them.
  }

  ContentNesting result() {
    ContentNesting out = result_;
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      out.closers += *it == Open::state ? "Q\n" : *it == Open::text ? "ET\n" : "EMC\n";
    }
    return out;
  }

 private:
  enum class Open { state, text, marked };

  // Closes the innermost open sequence of `kind`; whatever was opened inside it stays open.
  bool close(Open kind) {
    auto it = std::find(open_.rbegin(), open_.rend(), kind);
    if (it == open_.rend()) return false;
    open_.erase(std::next(it).base());
    return true;
  }

  std::vector<Open> open_;
  ContentNesting result_;
};

}  // namespace

std::string ContentNesting::openers() const {
  std::string out;
  for (int i = 0; i < unmatched_restores; ++i) out += "q\n";
  return out;
}

ContentNesting content_nesting(std::string_view content) {
  NestingFilter filter;
  Pl_QPDFTokenizer tokenizer("content", &filter);
  tokenizer.write(reinterpret_cast<const unsigned char*>(content.data()), content.size());
  tokenizer.finish();
  return filter.result();
}

ContentNesting page_content_nesting(QPDFPageObjectHelper& page) {
  NestingFilter filter;
  try {
    page.filterContents(&filter);
  } catch (const std::exception&) {
    return {};
  }
  return filter.result();
}

}  // namespace paperwren
