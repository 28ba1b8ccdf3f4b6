// A label's forms: what its matches caught, as the researcher reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/tokens.h"
#include "core/model/forms_table.h"

namespace quorvel {
namespace {

TEST(Forms, JoinWhitespaceRunsAndLowercaseUnlessCaseMatters) {
  const struct {
    const char* match;
    const char* folded;
    const char* as_written;
  } cases[] = {
      {"Kind  of", "kind of", "Kind of"},
      {"kind\n\tOF", "kind of", "kind OF"},
      {"  n't ", " n't ", " n't "},                        // not trimmed: the match is what it is
      {"\u0130S\u00A0\u3000NOT", "is not", "\u0130S NOT"},  // NBSP and ideographic space are whitespace
      {"a\u200Bb", "a\u200Bb", "a\u200Bb"},                 // a zero-width space is not
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(form_type(c.match, TypeCase::folded), c.folded) << c.match;
    EXPECT_EQ(form_type(c.match, TypeCase::as_written), c.as_written) << c.match;
  }
}

TypeCounts forms_of(const std::vector<std::vector<std::string>>& files_matches) {
  TypeCounts forms;
  for (const auto& matches : files_matches) {
    std::vector<std::string> types;
    for (const std::string& match : matches) types.push_back(form_type(match, TypeCase::folded));
    forms.merge(TypeCounts::of_file_types(types));
  }
  return forms;
}

TEST(Forms, TableListsEachLabelsFormsWithRangeAndShare) {
  const std::vector<LabelForms> labels = {
      {"NEGATION", forms_of({{"not", "Not", "n't"}, {"never", "NOT"}, {}, {"n't"}, {"no"}, {"not", "no"}})},
      {"EMPTY", forms_of({{}, {}, {}, {}, {}, {}})},
      {"HEDGE", forms_of({{"kind  of"}, {}, {"Sort of", "kind\nof"}, {}, {}, {}})},
  };
  const ReportTable table = forms_table(labels);
  EXPECT_EQ(table.headings, (std::vector<std::string>{"PATTERN", "FORM", "FREQUENCY", "RANGE", "% OF MATCHES"}));
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const ReportCell& cell : row) rows.back().push_back(cell_text(cell));
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"NEGATION", "not", "4", "3 / 6", "44.444"},
                      {"NEGATION", "n't", "2", "2 / 6", "22.222"},
                      {"NEGATION", "no", "2", "2 / 6", "22.222"},
                      {"NEGATION", "never", "1", "1 / 6", "11.111"},
                      {"HEDGE", "kind of", "2", "2 / 6", "66.667"},
                      {"HEDGE", "sort of", "1", "1 / 6", "33.333"},
                  }));
}

}  // namespace
}  // namespace quorvel
