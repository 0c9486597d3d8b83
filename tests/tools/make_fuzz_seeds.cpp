// Writes the seed corpus of every fuzz target from the test fixtures:
//   paperwren_fuzz_seeds <corpus folder>   (the repository's fuzz/corpus)
// Seeds are small on purpose: libFuzzer mutates them thousands of times a second.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/targets.hpp"
#include "platform/files.hpp"
#include "tests/fixtures/active_content.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/page_fixtures.hpp"
#include "tests/fixtures/page_names_fixtures.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"
#include "tests/fixtures/redaction_fixtures.hpp"
#include "tests/fixtures/removal_fixtures.hpp"
#include "tests/fixtures/trimming_fixtures.hpp"

namespace fs = std::filesystem;
using namespace paperwren::testing;

namespace {

// Builds the pages into seed.pdf inside a TempDir, because write_pdf writes to a path rather than
// to memory, then reads the bytes back while dir is still in scope.
std::string built(const std::vector<PageSpec>& pages) {
  TempDir dir;
  write_pdf(dir / "seed.pdf", pages);
  return read_bytes(dir / "seed.pdf");
}

// Writes an encrypted file under the given password and returns its bytes. The seeds named
// owner_only pass an empty password.
std::string encrypted(const std::string& password) {
  TempDir dir;
  write_encrypted_pdf(dir / "seed.pdf", password);
  return read_bytes(dir / "seed.pdf");
}

// Same as the single-argument form but passes a revision through to the writer. The seeds that
// call it pass 2 for the rc4 file and 4 for the aes128 file.
std::string encrypted(const std::string& password, int revision) {
  TempDir dir;
  write_encrypted_pdf(dir / "seed.pdf", password, revision);
  return read_bytes(dir / "seed.pdf");
}

// Writes a form file from the whole FormSpec. Each FormSpec below is built by value, so one spec
// can be copied and changed without touching another.
std::string form(const FormSpec& spec) {
  TempDir dir;
  write_form_pdf(dir / "seed.pdf", spec);
  return read_bytes(dir / "seed.pdf");
}

// A file written by `write` and then changed in place by `edit`.
template <class Write, class Edit>
std::string written(Write&& write, Edit&& edit) {
  // The edit always runs after the write, on the same path, so it sees a finished file; the bytes
  // are read only after both have run. A no-op edit turns this into a plain adapter for writers
  // that take only a path.
  TempDir dir;
  write(dir / "seed.pdf");
  edit(dir / "seed.pdf");
  return read_bytes(dir / "seed.pdf");
}

using Seeds = std::vector<std::pair<std::string, std::string>>;

// Two pages whose second draws content that borrows the page's resources.
std::string borrowing(BorrowingContent shape) {
  // The shape is captured by value because written hands the writer nothing but the path. The
  // empty edit leaves the file as written.
  return written([shape](const fs::path& p) { write_borrowing_pdf(p, shape); },
                 [](const fs::path&) {});
}

// Pages whose references, layers, content nesting, rotation or size the page operations, the
// overlays, redaction and sanitizing must get right.
Seeds page_seeds() {
  // One no-op edit shared by every entry below that needs no change after writing.
  const auto none = [](const fs::path&) {};
  // The cm scales everything after it by 0.1. Its q is put ahead of the page's own content, and no
  // matching Q is added here.
  PageSpec unclosed = text_page("Unclosed");
  unclosed.content = "q 0.1 0 0 0.1 0 0 cm " + unclosed.content;
  // A Q placed before any q, so the first restore has no saved state to pop.
  PageSpec stray = text_page("Stray");
  stray.content = "Q " + stray.content;
  // Each pair is a file name and its bytes. The name later becomes part of a path, so names must
  // differ across every list that reaches the same target.
  return {
      {"linked_pages.pdf", written(write_linked_pdf, none)},
      {"hidden_layer.pdf", written(write_layered_pdf, none)},
      {"unclosed_cm.pdf", built({unclosed})},
      {"stray_restore.pdf", built({stray})},
      {"rotate_real.pdf",
       written([](const fs::path& p) { write_pdf(p, {text_page("Real")}); },
               [](const fs::path& p) { set_page_key(p, 0, "/Rotate", "90.0"); })},
      {"info_is_page_tree.pdf", written(
                                    [](const fs::path& p) {
                                      // Two pages are written first; the edit
                                      // point_info_at_page_tree then rewrites the finished file.
                                      write_pdf(p, {text_page("One"), text_page("Two")});
                                    },
                                    point_info_at_page_tree)},
      {"a0_page.pdf", built({text_page("A0", Box{0, 0, 2384, 3370})})},
      {"scans_inherited_resources.pdf",
       written([](const fs::path& p) { write_scanned_pdf(p, {}); }, none)},
      {"scans_shared_resources_tagged.pdf",
       written(
           [](const fs::path& p) {
             write_scanned_pdf(p, {SharedResources::one_indirect, true, true});
           },
           none)},
      {"fields_across_pages.pdf", written(write_fields_across_pages_pdf, none)},
      {"borrowing_type3_font.pdf", borrowing(BorrowingContent::type3_font)},
      {"borrowing_type3_font_in_form.pdf", borrowing(BorrowingContent::type3_font_in_form)},
      {"borrowing_soft_mask_group.pdf", borrowing(BorrowingContent::soft_mask_group)},
      {"borrowing_appearance.pdf", borrowing(BorrowingContent::appearance_stream)},
      {"borrowing_appearance_states.pdf", borrowing(BorrowingContent::appearance_states)},
      {"button_icon_shared_resources.pdf", written(write_button_icon_pdf, none)},
      {"shared_type3_glyphs.pdf", written(write_shared_type3_pdf, none)},
      {"image_named_like_content.pdf", written(write_image_named_like_content_pdf, none)},
      {"unreadable_borrowing_form.pdf",
       written([](const fs::path& p) { write_unreadable_neighbour_pdf(p, true); }, none)},
      {"named_pages.pdf", written(write_named_pages_pdf, none)},
      {"labelled_pages.pdf", written(
                                 [](const fs::path& p) {
                                   // The label string follows the PDF /PageLabels number-tree
                                   // layout. From index 0 the labels are lowercase roman, and from
                                   // index 2 they are decimal starting at 10. So indices 0 to 3
                                   // read i, ii, 10, 11.
                                   write_labelled_pdf(p, 4, "0 << /S /r >> 2 << /S /D /St 10 >>");
                                 },
                                 none)},
      {"inherited_value.pdf", written(
                                  [](const fs::path& p) {
                                    write_inherited_value_pdf(p, {true, true});
                                  },
                                  none)},
      {"chained_bookmarks.pdf",
       written([](const fs::path& p) { write_chained_bookmarks_pdf(p); }, none)},
  };
}

// Forms: merged and split widgets, a field tree, check boxes with their own on-state, a choice
// field, widgets without a form, and the document data the sanitizer removes (scripts,
// attachments and metadata in every place a document keeps them).
Seeds form_seeds() {
  // The base form: a text field valued (Alice) and a check box, both on page 0. loose, hybrid,
  // extras, signed_form, stateless and unlisted all start as copies of it, so changing it changes
  // those seeds too.
  FormSpec simple;
  simple.fields = {text_field("Name", 0, Box{100, 700, 300, 720}, "(Alice)"),
                   check_box("Agree", 0, Box{100, 650, 120, 670}, "/On", "/On")};

  // Two empty pages give the fields below page indices 0 and 1 to refer to.
  FormSpec tree;
  tree.pages = {PageSpec{}, PageSpec{}};
  // One field with a second widget on page 1, so a single field spans both pages.
  FieldSpec split = text_field("Copied", 0, Box{50, 50, 250, 70});
  split.widgets.push_back(WidgetSpec{1, Box{50, 100, 250, 120}, {}, ""});
  // A parent with an empty type and no widget of its own, holding street on page 0 and city on
  // page 1 as kids.
  FieldSpec parent;
  parent.name = "address";
  parent.type = "";
  parent.kids = {text_field("street", 0, Box{50, 200, 250, 220}, "(Main St)"),
                 text_field("city", 1, Box{50, 250, 250, 270})};
  // Built as a text field and then retyped to /Ch with an /Opt array, so its value (Red) is one of
  // the listed options.
  FieldSpec choice = text_field("Colour", 1, Box{300, 300, 400, 320}, "(Red)");
  choice.type = "/Ch";
  choice.extra = "/Opt [(Red) (Green)]";
  tree.fields = {split, parent, choice};

  // The same fields, but with acroform off, so the widgets stand with no form dictionary.
  FormSpec loose = simple;
  loose.acroform = false;

  // A hybrid form: the fields beside an XFA form whose data holds other values.
  FormSpec hybrid = simple;
  hybrid.xfa = true;

  // Turns on the document-level extras and adds a link annotation on page 0 whose URI action
  // points at the reserved .invalid domain, which never resolves.
  FormSpec extras = simple;
  extras.document_extras = true;
  extras.annotations = {{0,
                         "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A << /S /URI /URI "
                         "(https://x.invalid) >> >>"}};
  // Radio groups, a value held in a stream, a signature field, password and multi-line fields,
  // and a designer-made tree of named parents.
  FormSpec kinds;
  // The fixes below index into this list: 1 is Notes, 2 is Pin and 3 is Signature1. Reordering it
  // would put the multi-line, password and /Sig settings on the wrong fields.
  kinds.fields = {radio_group("Size", 0,
                              {{"/Small", Box{100, 500, 120, 520}},
                               {"/Medium", Box{150, 500, 170, 520}},
                               {"/Large", Box{200, 500, 220, 520}}},
                              "/Medium"),
                  text_field("Notes", 0, Box{100, 300, 300, 400}),
                  text_field("Pin", 0, Box{100, 250, 300, 270}, "(1234)"),
                  text_field("Signature1", 0, Box{100, 150, 300, 190})};
  // Notes gets its value from a stream rather than a string, and the multi-line flag to match its
  // embedded newline.
  kinds.fields[1].stream_value = "A value held\nin a stream";
  kinds.fields[1].extra = MULTILINE_FLAG;
  kinds.fields[2].extra = PASSWORD_FLAG;
  // Signature1 is built as a text field and only its type is changed, so it keeps a text field's
  // widget and box.
  kinds.fields[3].type = "/Sig";

  // Three empty pages. Shared has widgets on pages 1 and 2, and First, Second and Third each sit
  // on their own page at the same box.
  FormSpec three_pages;
  three_pages.pages = {PageSpec{}, PageSpec{}, PageSpec{}};
  FieldSpec shared = text_field("Shared", 1, Box{50, 50, 250, 70}, "(Both)");
  shared.widgets.push_back(WidgetSpec{2, Box{50, 50, 250, 70}, {}, ""});
  three_pages.fields = {text_field("First", 0, Box{50, 100, 250, 120}),
                        text_field("Second", 1, Box{50, 100, 250, 120}, "(Secret)"),
                        text_field("Third", 2, Box{50, 100, 250, 120}), shared};

  // A signed signature field, as signing tools write one.
  FormSpec signed_form = simple;
  // The field's value is a whole /Sig dictionary string rather than a simple value, so the form
  // writer embeds it as the signed value.
  FieldSpec signature =
      text_field("Signature1", 0, Box{72, 72, 272, 122},
                 "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                 "/ByteRange [0 100 200 300] /Contents <3082017a06092a864886f70d010702> >>");
  signature.type = "/Sig";
  signed_form.fields.push_back(signature);

  // Push buttons beside the fields, a check box without appearance states, a form dictionary
  // without a field list, a list with several choices and a multi-line value with CR line ends.
  FormSpec stateless = simple;
  // Index 1 is the Agree check box copied from simple. Clearing its first widget's states leaves
  // it with no appearance states.
  stateless.fields[1].widgets[0].states.clear();
  FormSpec unlisted = simple;
  unlisted.field_list = false;
  FormSpec lists;
  // The doubled backslashes reach the PDF as \r escapes, so the text value decodes to One, CR,
  // Two, CR LF, Three.
  lists.fields = {multi_select_list("Pick", 0, Box{100, 400, 300, 480}, "[(Ipsum) (Amet)]"),
                  text_field("Note", 0, Box{100, 600, 300, 700}, "(One\\rTwo\\r\\nThree)")};
  lists.fields[1].extra = MULTILINE_FLAG;

  // The form seeds go only to the edit targets.
  return {{"form_three_pages.pdf", form(three_pages)},
          {"form_push_buttons.pdf", form(button_form())},
          {"form_check_without_states.pdf", form(stateless)},
          {"form_without_field_list.pdf", form(unlisted)},
          {"form_lists_and_line_ends.pdf", form(lists)},
          {"form_simple.pdf", form(simple)},
          {"form_signed.pdf", form(signed_form)},
          {"form_tree.pdf", form(tree)},
          {"form_without_acroform.pdf", form(loose)},
          {"form_with_extras.pdf", form(extras)},
          {"form_field_kinds.pdf", form(kinds)},
          {"form_nested_designer.pdf", form(nested_form())},
          {"form_hybrid_xfa.pdf", form(hybrid)},
          {"form_active_content.pdf", written(write_active_content_pdf, [](const fs::path&) {})}};
}

// The base seeds: sound pages with varied page boxes, encrypted files, and hostile or damaged
// files from the fixtures. All of these go to the reader targets.
Seeds seeds() {
  // rotated sets /Rotate 90, cropped adds a crop box smaller than the page, and inherited leaves
  // the media box for the page to inherit.
  PageSpec rotated = text_page("Rotated");
  rotated.rotate = 90;
  PageSpec cropped = text_page("Cropped");
  cropped.crop = Box{0, 0, 300, 400};
  PageSpec inherited = text_page("Inherited");
  inherited.inherit_media_box = true;
  PageSpec drawing;
  // A red stroked line of width 4, a blue filled rectangle, and a grey rectangle drawn inside q
  // and Q so its colour does not leak out.
  drawing.content =
      "1 0 0 RG 4 w 72 72 m 500 700 l S 0 0 1 rg 100 100 200 150 re f "
      "q 0.5 g 300 300 100 100 re f Q";
  // Built once and used twice: as text_page.pdf and as the source of truncated_half.pdf. For a
  // 1000-byte file, substr keeps bytes 0 to 499, losing the cross-reference and trailer a PDF
  // writes at its end.
  const std::string sound = built({text_page("Hello seeds")});
  // Small sizes keep the bombs fast. For example, 1 << 20 is 1048576, the argument passed to the
  // inflation and hex-whitespace bombs.
  return {
      {"text_page.pdf", sound},
      {"three_pages.pdf", built({text_page("One"), text_page("Two"), text_page("Three")})},
      {"rotated_90.pdf", built({rotated})},
      {"crop_box.pdf", built({cropped})},
      {"inherited_media_box.pdf", built({inherited})},
      {"offset_media_box.pdf", built({text_page("Offset", Box{50, 50, 662, 842})})},
      {"vector_drawing.pdf", built({drawing})},
      {"encrypted_user_password.pdf", encrypted("secret")},
      {"encrypted_owner_only.pdf", encrypted("")},
      {"script_actions.pdf", script_actions_pdf("/nonexistent/paperwren_marker")},
      {"small_inflation_bomb.pdf", inflation_bomb_pdf(1 << 20)},
      {"small_image_bomb.pdf", image_bomb_pdf(500)},
      {"small_inline_image_bomb.pdf", inline_image_bomb_pdf(500)},
      {"small_nested_forms.pdf", nested_forms_bomb_pdf(3, 4)},
      {"page_tree_self_kid.pdf", self_kid_page_tree_pdf()},
      {"page_tree_cycle.pdf", two_node_page_tree_cycle_pdf()},
      {"form_parent_cycle.pdf", form_parent_cycle_pdf()},
      {"page_parent_cycle.pdf", page_parent_cycle_pdf()},
      {"deeply_nested_content.pdf", deeply_nested_content_pdf(300)},
      {"media_box_reversed.pdf", media_box_pdf("612 792 0 0")},
      {"media_box_huge.pdf", media_box_pdf("0 0 99999999999 99999999999")},
      {"media_box_largest.pdf", media_box_pdf("0 0 20000 20000")},
      {"rotate_huge.pdf", rotate_pdf("4611686018427387904")},
      {"rotate_odd.pdf", rotate_pdf("-135")},
      {"xref_offsets_shifted.pdf", broken_xref_pdf(XrefDamage::offsets_shifted)},
      {"xref_table_missing.pdf", broken_xref_pdf(XrefDamage::table_missing)},
      {"xref_startxref_garbage.pdf", broken_xref_pdf(XrefDamage::startxref_garbage)},
      {"truncated_half.pdf", sound.substr(0, sound.size() / 2)},
      {"page_tree_inner_count_understated.pdf", wrong_inner_count_pdf()},
      {"page_tree_page_named_twice.pdf", page_named_twice_pdf()},
      {"page_tree_zero_count.pdf", zero_count_pdf()},
      {"page_tree_count_two_billion.pdf", page_count_pdf("2000000000")},
      {"media_box_swapped_y.pdf", media_box_pdf("0 792 612 0")},
      {"forms_sharing_resources.pdf", shared_resource_forms_pdf(20)},
      {"encrypted_owner_only_rc4.pdf", encrypted("", 2)},
      {"encrypted_owner_only_aes128.pdf", encrypted("", 4)},
      {"small_hex_whitespace_bomb.pdf", hex_whitespace_bomb_pdf(1 << 20)},
      {"media_box_nowhere.pdf", no_media_box_pdf()},
      {"encrypted_attachments_only.pdf", attachments_only_encrypted_pdf()},
      {"content_jbig2.pdf", image_filter_content_pdf("/JBIG2Decode")},
      {"object_number_in_millions.pdf", sparse_object_number_pdf(4000000)},
      {"object_number_after_comment.pdf",
       sparse_object_number_pdf(4000000, "4000000 0%comment\nobj")},
      {"object_number_leading_zeros.pdf",
       sparse_object_number_pdf(4000000, "0000000000004000000 0 obj")},
      {"object_number_after_string_with_percent.pdf",
       sparse_object_number_pdf(70000, "<< /Note (50%) >> 70000 0%hidden\nobj")},
      {"page_tree_cycle_two_pages.pdf", page_tree_cycle_pdf()},
      {"page_tree_root_kids_empty.pdf", pages_outside_page_tree_pdf("")},
      {"page_tree_root_kid_missing.pdf", pages_outside_page_tree_pdf("9 0 R")},
      {"page_tree_root_kid_a_font.pdf", pages_outside_page_tree_pdf("3 0 R")},
      {"trailer_without_root.pdf", missing_root_pdf()},
      {"trailer_catalog_in_place.pdf", direct_root_without_size_pdf()},
      {"resources_in_a_stream.pdf", stream_resources_pdf()},
      {"slow_fill_page.pdf", slow_fill_page_pdf(612, 150)},
  };
}

// Content streams for the target that wraps its input in a sound page (which offers /F1, /Im1,
// /X1, /G1 and /Sh1).
Seeds content_seeds() {
  // Raw content streams for render_content. They use only the resource names its wrapping page
  // offers. The inline image string is built with an explicit length of 4 because its data starts
  // with a NUL byte; without the length, the constructor would stop there and add no image data.
  // nested_arrays opens 300 arrays before closing any.
  return {
      {"text.txt", text_page("Hello seeds").content},
      {"text_array.txt", "BT /F1 18 Tf 20 250 Td 2 Tr [(Kern) -120 (ed)] TJ T* (next) ' ET"},
      {"paths.txt",
       "1 0 0 RG 4 w 1 J 1 j [6 3] 0 d 10 10 m 290 290 l 10 290 100 100 200 10 c S "
       "0 0 1 rg 50 50 100 80 re f* 0.2 0.4 0.6 0.1 k 150 150 50 50 re B"},
      {"clip_and_state.txt", "q 100 100 100 100 re W n /G1 gs 0 1 0 rg 0 0 300 300 re f Q"},
      {"image_and_form.txt", "q 200 0 0 200 50 50 cm /Im1 Do Q q 2 0 0 2 0 0 cm /X1 Do Q"},
      {"shading.txt", "q 20 20 260 260 re W n /Sh1 sh Q"},
      {"inline_image.txt", std::string("q 50 0 0 50 10 10 cm BI /W 2 /H 2 /CS /G /BPC 8 ID ") +
                               std::string("\x00\xff\xff\x00", 4) + " EI Q"},
      {"marked_content.txt", "/OC /L1 BDC 0 0 m 10 10 l S EMC /Span << /ActualText (x) >> BDC EMC"},
      {"nested_arrays.txt", std::string(300, '[') + std::string(300, ']') + " pop"},
      {"type3_like_ops.txt", "0 0 d0 10 0 0 0 10 10 d1 1 0 0 1 5 5 cm 0 g 0 0 5 5 re f"},
  };
}

}  // namespace

// Expects exactly one argument, the corpus folder, and writes one subfolder of seeds per fuzz
// target.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    // Exit status 2 marks a usage error, before anything is written.
    return 2;
  }
  // The reader targets get the base seeds plus the page seeds.
  Seeds files = seeds();
  const Seeds pages = page_seeds();
  files.insert(files.end(), pages.begin(), pages.end());
  // The content and form lists stay separate; neither is added to files, so reader targets never
  // receive them.
  const Seeds contents = content_seeds();
  const Seeds forms = form_seeds();
  // The edit targets rewrite the file on every run: a few sound pages, a form and the inputs
  // that stress page lookup and the page box keep them fast and reach every branch.
  const std::set<std::string> edit_picks = {"text_page.pdf",
                                            "three_pages.pdf",
                                            "rotated_90.pdf",
                                            "crop_box.pdf",
                                            "inherited_media_box.pdf",
                                            "offset_media_box.pdf",
                                            "vector_drawing.pdf",
                                            "script_actions.pdf",
                                            "encrypted_owner_only.pdf",
                                            "page_parent_cycle.pdf",
                                            "form_parent_cycle.pdf",
                                            "small_image_bomb.pdf",
                                            "rotate_odd.pdf",
                                            "page_tree_inner_count_understated.pdf",
                                            "page_tree_page_named_twice.pdf",
                                            "media_box_swapped_y.pdf",
                                            "forms_sharing_resources.pdf",
                                            "encrypted_owner_only_rc4.pdf",
                                            "media_box_nowhere.pdf",
                                            "encrypted_attachments_only.pdf",
                                            "object_number_in_millions.pdf",
                                            "trailer_without_root.pdf",
                                            "trailer_catalog_in_place.pdf",
                                            "resources_in_a_stream.pdf",
                                            "slow_fill_page.pdf"};
  // The edit set starts from every form seed, adds the base seeds named in edit_picks, and ends
  // with the page seeds. No page seed name is in edit_picks, so each page seed is added once.
  Seeds edits = forms;
  // A name in edit_picks that matches no base seed is simply skipped, so a misspelt pick drops
  // that seed without any error.
  for (const auto& seed : files) {
    if (edit_picks.count(seed.first)) edits.push_back(seed);
  }
  edits.insert(edits.end(), pages.begin(), pages.end());
  // Only these four target names receive the full reader set.
  const std::set<std::string> readers = {"open_pipeline", "render", "page_text", "save_roundtrip"};
  // Each target gets a folder named after it under the corpus folder. create_directories also
  // succeeds when the folder already exists, so the tool can be rerun.
  for (const auto& target : paperwren::fuzz::FUZZ_TARGETS) {
    const fs::path dir = fs::path(argv[1]) / target.name;
    fs::create_directories(dir);
    // The content target takes a content stream; every other target takes a whole file.
    const std::string name = target.name;
    // render_content takes contents; a name in readers takes files; every other target takes
    // edits. For example, render gets files, while any target not named here gets the form, picked
    // and page seeds.
    const Seeds& chosen = name == "render_content" ? contents : readers.count(name) ? files : edits;
    // Each seed is written as seed_ plus its name, so text_page.pdf for render lands at
    // render/seed_text_page.pdf under the corpus folder.
    for (const auto& [file, bytes] : chosen) write_bytes(dir / ("seed_" + file), bytes);
  }
  // Zero once every target folder has been written.
  return 0;
}
