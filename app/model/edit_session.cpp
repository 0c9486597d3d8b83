#include "app/model/edit_session.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <utility>

#include "platform/files.hpp"
#include "platform/text_layout.hpp"
#include "security/app_security.hpp"

namespace paperwren {

namespace {

// A signature that cannot be read is no reason to refuse the document; it is then not warned of.
bool signed_document(const PDFBackend& engine) {
  try {
    return engine.has_signed_signature();
  } catch (const std::exception&) {
    return false;
  }
}

void remove_quietly(const std::string& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// The renderer's reading of a new work copy and its page 0, made while the document is checked.
struct FirstLook {
  // The version of the file that was read: the checks may rewrite it meanwhile.
  std::optional<FileVersion> version;
  std::shared_ptr<const RenderDocument> document;
  double scale = 0;
  std::optional<RasterImage> image;
  // The drawing ran out of the open's time: the view shows that rather than drawing again.
  bool timed_out = false;
};

FirstLook look_at_first_page(const std::string& file, const EditSession::FirstPageScale& scale_for,
                             std::chrono::steady_clock::time_point deadline) {
  FirstLook look;
  try {
    look.version = file_version(file);
    look.document = std::make_shared<const RenderDocument>(file);
    look.scale = scale_for(look.document->page_size(0));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    look.image = look.document->render(0, look.scale, std::max(left, std::chrono::milliseconds(1)));
  } catch (const RenderTimeout&) {
    look.timed_out = true;
  } catch (const std::exception&) {
    // The view draws the page itself and reports what fails.
  }
  return look;
}

// Draws the first page on a thread of its own that the open can leave behind: a drawing stuck in
// a decoder that never looks at the deadline must not hold the open past its time limit.
std::shared_future<FirstLook> start_first_look(const std::string& file,
                                               const EditSession::FirstPageScale& scale_for,
                                               std::chrono::steady_clock::time_point deadline) {
  std::packaged_task<FirstLook()> task(
      [file, scale_for, deadline] { return look_at_first_page(file, scale_for, deadline); });
  std::shared_future<FirstLook> result = task.get_future().share();
  std::thread(std::move(task)).detach();
  return result;
}

}  // namespace

EditSession::EditSession(std::string session_dir, size_t history_limit)
    : session_dir_(std::move(session_dir)), history_(session_dir_, history_limit) {}

int EditSession::open(const std::string& source, const FirstPageScale& first_page_scale) {
  // The user waits for the whole open, the first page's drawing included, within one limit.
  const auto deadline = std::chrono::steady_clock::now() + render_time_limit();
  validate_pdf_candidate(source);
  const std::string copy = safe_work_copy(source, session_dir_);
  PDFBackend fresh;
  int count = 0;
  std::shared_future<FirstLook> first_look;
  try {
    const int opened_count = fresh.open(copy);
    const auto opened_version = file_version(copy);
    if (first_page_scale) first_look = start_first_look(copy, first_page_scale, deadline);
    validate_document_limits(fresh);
    // The limits check may have rewritten the copy: the count is that of the file now open.
    count = file_version(copy) == opened_version ? opened_count : RenderDocument(copy).page_count();
  } catch (...) {
    // A refused copy belongs to nothing; it may be as large as the input limit.
    remove_quietly(copy);
    throw;
  }

  release_open_reading();
  open_reading_ = fresh.take_spent_reading();
  backend_ = std::move(fresh);
  path_ = source;
  // The previous work copy belongs to this session only; it may be as large as the input limit.
  if (work_ && *work_ != copy) remove_quietly(*work_);
  work_ = copy;
  forget_rendering();
  if (first_look.valid()) {
    if (first_look.wait_until(deadline) != std::future_status::ready) {
      first_page_ = FirstPage{};
    } else if (FirstLook look = first_look.get();
               look.document && look.version && look.version == file_version(copy)) {
      rendered_ = std::move(look.document);
      ++render_opens_;
      if (look.image) first_page_ = FirstPage{look.scale, std::move(*look.image)};
      if (look.timed_out) first_page_ = FirstPage{};
    }
  }
  signed_unconfirmed_.reset();
  dirty_ = false;
  // A clean slate: marks, text records and snapshots of the previous document must never reach
  // this one.
  history_.clear();
  followed_.clear();
  text_states_.clear();
  last_checkpoint_.clear();
  redactions_.clear();
  text_objects_.clear();
  return count;
}

bool EditSession::needs_edit_confirmation() {
  if (!signed_unconfirmed_) signed_unconfirmed_ = work_.has_value() && signed_document(backend_);
  return *signed_unconfirmed_;
}

ExportReport EditSession::save() {
  if (!work_ || !path_) return {};
  return save_to(*path_);
}

ExportReport EditSession::save_to(const std::string& target) {
  if (!work_) return {};
  const ExportReport report = write_checked_copy(*work_, target);
  path_ = target;
  dirty_ = false;
  return report;
}

void EditSession::validate_saved(const std::string& file) {
  PDFBackend check;
  check.open(file);
  validate_document_limits(check);
  check.render(0, 0.1);
}

ExportReport EditSession::write_checked_copy(const std::string& source, const std::string& target) {
  return atomic_export(source, target, [](const std::string& candidate) {
    validate_pdf_candidate(candidate);
    validate_saved(candidate);
  });
}

PageChange EditSession::apply(const std::string& label, const std::function<PageChange()>& edit) {
  checkpoint(label);
  PageChange change;
  try {
    change = edit();
  } catch (...) {
    // Whatever the edit wrote before it failed is no longer what the renderer read.
    forget_rendering();
    throw;
  }
  forget_rendering();
  follow_change(change);
  dirty_ = true;
  return change;
}

PageChange EditSession::mark_redaction(int page, const PageRect& rect) {
  redactions_.add(page, rect);
  dirty_ = true;
  return PageChange::marked(page);
}

void EditSession::follow_change(const PageChange& change) {
  auto removed = redactions_.follow(change);
  follow(text_objects_, change);
  // A change that moved nothing needs nothing to take it back.
  const bool moved = change.kind != PageChange::Kind::document &&
                     change.kind != PageChange::Kind::drawn &&
                     change.kind != PageChange::Kind::marked;
  if (moved && !last_checkpoint_.empty()) {
    followed_[last_checkpoint_] = {change, std::move(removed)};
  }
}

void EditSession::checkpoint(const std::string& label) {
  if (!work_ || work_->empty()) return;
  // A checkpoint comes before a change of the work copy: the renderer's reading goes with it.
  forget_rendering();
  const std::string newest = undo_stack().empty() ? "" : undo_stack().back().path;
  history_.checkpoint(*work_, label);
  // A checkpoint that could not be taken leaves no entry for the edit's mark move to join.
  last_checkpoint_ = undo_stack().empty() || undo_stack().back().path == newest
                         ? std::string()
                         : undo_stack().back().path;
  if (!last_checkpoint_.empty()) text_states_[last_checkpoint_] = text_objects_;
  forget_unheld_mark_moves();
}

void EditSession::discard_checkpoint() {
  if (last_checkpoint_.empty()) return;
  history_.discard(last_checkpoint_);
  last_checkpoint_.clear();
  forget_unheld_mark_moves();
}

// A mark that followed its page through a rotation or a deletion must move back when that edit is
// undone, or it would be burned into another page; all other marks stay as they are.
std::optional<EditSession::Restored> EditSession::restore(bool undoing) {
  if (!work_) return std::nullopt;
  const auto& from = undoing ? undo_stack() : redo_stack();
  if (from.empty()) return std::nullopt;
  const std::string restored = from.back().path;
  std::vector<TextObject> current = text_objects_;
  // A failed restore throws here, before anything else changes: the histories and the work copy
  // are kept as they were by the history itself.
  const auto label = undoing ? history_.undo(*work_) : history_.redo(*work_);
  forget_rendering();
  // The text records come back as they stood in the restored state, so a double-click finds the
  // boxes the page now shows.
  if (const auto it = text_states_.find(restored); it != text_states_.end()) {
    text_objects_ = std::move(it->second);
    text_states_.erase(it);
  }
  text_states_[(undoing ? redo_stack() : undo_stack()).back().path] = std::move(current);
  if (const auto it = followed_.find(restored); it != followed_.end()) {
    Followed followed = std::move(it->second);
    followed_.erase(it);
    if (undoing) {
      redactions_.follow_back(followed.change, followed.removed);
    } else {
      redactions_.follow(followed.change);
    }
    const auto& to = undoing ? redo_stack() : undo_stack();
    followed_[to.back().path] = std::move(followed);
  }
  forget_unheld_mark_moves();

  Restored result{label.value_or(""), reopen_work()};
  dirty_ = true;
  return result;
}

int EditSession::reopen_work() {
  if (!work_) throw std::logic_error("No document is open.");
  return backend_.open(*work_);
}

void EditSession::forget_unheld_mark_moves() {
  std::set<std::string> held;
  for (const auto* stack : {&undo_stack(), &redo_stack()}) {
    for (const auto& entry : *stack) held.insert(entry.path);
  }
  std::erase_if(followed_, [&](const auto& item) { return !held.count(item.first); });
  std::erase_if(text_states_, [&](const auto& item) { return !held.count(item.first); });
}

std::shared_ptr<const RenderDocument> EditSession::shared_render_document() {
  if (!work_) throw std::logic_error("No document is open.");
  if (!rendered_) {
    rendered_ = std::make_shared<const RenderDocument>(*work_);
    ++render_opens_;
  }
  return rendered_;
}

const RenderDocument& EditSession::render_document() { return *shared_render_document(); }

void EditSession::forget_rendering() {
  rendered_.reset();
  first_page_.reset();
}

void EditSession::release_open_reading() {
  if (!open_reading_) return;
  releasing_ = std::jthread([reading = std::move(open_reading_)]() mutable { reading.reset(); });
}

std::optional<RasterImage> EditSession::take_first_page(int index, double scale) {
  std::optional<FirstPage> first = std::exchange(first_page_, std::nullopt);
  if (!first || index != 0) return std::nullopt;
  // Drawing it again would make the user wait a second time limit.
  if (!first->image) throw RenderTimeout("The page takes too long to render.");
  if (first->scale != scale) return std::nullopt;
  return std::move(first->image);
}

PageDisplay EditSession::page_display(int index) {
  const PageTransform t = render_document().page_transform(index);
  return {t.size.width, t.size.height, t.user_to_display.inverse()};
}

void follow(std::vector<TextObject>& records, const PageChange& change) {
  switch (change.kind) {
    case PageChange::Kind::turned: {
      const int quarter_turns = ((change.degrees / 90) % 4 + 4) % 4;
      for (auto& r : records) {
        if (r.page != change.page) continue;
        double w = change.width, h = change.height;
        for (int turn = 0; turn < quarter_turns; ++turn) {
          // A clockwise quarter turn of a w x h page takes (x, y) to (h - y, x).
          const double x = h - (r.y + r.h), y = r.x;
          r.x = x;
          r.y = y;
          std::swap(r.w, r.h);
          std::swap(w, h);
        }
      }
      break;
    }
    case PageChange::Kind::removed:
      std::erase_if(records, [&](const TextObject& r) { return r.page == change.page; });
      for (auto& r : records) {
        if (r.page > change.page) --r.page;
      }
      break;
    case PageChange::Kind::inserted:
      for (auto& r : records) {
        if (r.page >= change.page) ++r.page;
      }
      break;
    default:
      break;
  }
}

PageChange EditSession::place_text(const TextObject& record, const PageMarks& marks) {
  return apply("Text", [&] {
    TextObject placed = record;
    if (!marks.empty()) placed.drawing = backend_.add_marks(record.page, marks);
    text_objects_.push_back(std::move(placed));
    return PageChange::drawn(record.page);
  });
}

PageChange EditSession::replace_text(size_t index, const std::string& text,
                                     const PageMarks& marks) {
  // A record that is gone throws before the snapshot, so nothing is left to undo.
  const int page = text_objects_.at(index).page;
  return apply("Edit Text", [&] {
    // The old text goes from the file, not only from sight under the cover.
    const std::string& previous = text_objects_[index].drawing;
    text_objects_[index].drawing = backend_.replace_marks(page, previous, marks);
    text_objects_[index].text = text;
    return PageChange::drawn(page);
  });
}

std::optional<size_t> EditSession::text_record_at(int page, const PagePoint& p) const {
  std::optional<size_t> hit;
  for (size_t i = 0; i < text_objects_.size(); ++i) {
    const TextObject& o = text_objects_[i];
    if (o.page == page && o.x - TEXT_HIT_MARGIN <= p.x && p.x <= o.x + o.w + TEXT_HIT_MARGIN &&
        o.y - o.size <= p.y && p.y <= o.y + o.h + TEXT_HIT_MARGIN) {
      hit = i;
    }
  }
  return hit;
}

}  // namespace paperwren
