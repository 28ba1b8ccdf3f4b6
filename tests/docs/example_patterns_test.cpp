// The example pattern files that come with Quorvel: each loads without an
// invalid expression, and each label counts what its comment promises on a
// small text with the near misses the comment warns of. The counts were made
// by hand from the texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/docs/probe_search.h"

namespace quorvel {
namespace {

struct ExampleCase {
  std::string file;  // in examples/
  std::string text;  // the corpus the test writes
  std::vector<std::pair<std::string, int>> counts;  // every label, in file order
};

// Each text holds, beside what a label counts, the near misses its comment
// leaves out or must not miss: the answer word "No,", the month "May", "a
// kind of", "appeared on", a question after a comma or a quotation mark,
// "not" inside a passive, "I/O", "i.e." and "Table I", and phrases broken
// over two lines.
const ExampleCase kExamples[] = {
    {"english-negation.txt",
     "I do not know. Nothing is certain, and nobody cares. She cannot come; he can't, and they won't. "
     "No one said no idea was bad. I never knew knots. Neither you nor I. It isn\u2019t over. "
     "No, I didn't say no. There was no-one there, No. 5 aside. He couldn't and she mustn't. And no\n"
     "one came. Use --no-ff, not BUF_FLAG_NO_CACHE.",
     {{"NOT", 2}, {"CANNOT", 1}, {"NT", 6}, {"NO", 1}, {"NEG_PRONOUN", 5}, {"NEVER", 1}, {"NEITHER_NOR", 2}}},
    {"english-modality.txt",
     "I can swim and could dive. You may go; it might rain in May. We must leave. Shall we? You should. "
     "It will be fine, I would say, and I'll call. We have to, she has to, they had to, you need to, "
     "he ought to, we've got to. A tin can. She couldn't, I can't, you cannot. It won't and wouldn't. "
     "You mustn't. We shan't; you shouldn't. On May 5 and 3 May 2024, last May, mid-May. May I come in? "
     "Mightn't it?",
     // "A tin can" is the noun the file's comment warns of.
     {{"CAN", 6}, {"MAY", 4}, {"MUST", 2}, {"SHALL", 4}, {"WILL", 5}, {"SEMI_MODAL", 6}}},
    {"english-hedges-boosters.txt",
     "The results seem robust and suggest that a trend exists. I suggested a walk; the flag indicates the "
     "mode, as indicated. Perhaps it is probably fine. About 20 people came, "
     "roughly 3.5 hours. Talk about it. It was sort of odd, kind of sad, to some extent true. Clearly, this "
     "is indeed certain. Of course, without a doubt, it is clear that we won. It seems likely. "
     "A kind of tree grew; what sort of thing is this sort of book? It's kinda weird. The ghost appeared "
     "on the stairs and appeared to him. It appears to be wrong, and it appeared likely that they would "
     "appear as if lost. We saw this\nkind of thing, of\ncourse. Data indicated that it works.",
     {{"HEDGE_VERB", 6},
      {"HEDGE_ADVERB", 4},
      {"APPROXIMATOR", 2},
      {"HEDGE_PHRASE", 4},
      {"BOOSTER_ADVERB", 2},
      {"BOOSTER_PHRASE", 4}}},
    {"english-questions.txt",
     "What is this? Is it yours? You know, don't you? Why?? I wonder who came.\n"
     "How odd. Did they stay?\n"
     "They left, didn't they? He asked, \"Where are you going?\" Tell me, when did it start? "
     "\"Stop!\" Who said that? I know, did you? Well, is that so? (Was it him?) They asked what he\n"
     "should do? And\nwhere to?\n\nWhere now?",
     {{"QUESTION_MARK", 15}, {"WH_QUESTION", 6}, {"YES_NO_QUESTION", 4}, {"QUESTION_TAG", 3}}},
    {"english-passives.txt",
     "The door was opened. It is widely used. The book was written in 1990 and is known everywhere. "
     "He got arrested and gets paid well. I was there. They were tired. She is reading. "
     "It was not opened; it wasn't really understood. The glass was broken and the letter was never sent. "
     "This is indeed true, a need was felt. The car is red.",
     // "were tired" is the adjective the file's comment warns of.
     {{"BE_PASSIVE_ED", 4}, {"BE_PASSIVE_IRREGULAR", 6}, {"GET_PASSIVE", 2}}},
    {"english-person-reference.txt",
     "I think my friend and me should ask ourselves. We said: tell us, not the US. Us? "
     "You and your team, yourselves. I'm Mine. The I/O port, i.e. the bus, is in Table I and Type I "
     "errors of World War I, see (i) and item i. Thou art and thee and thy house, ye people. Then I left. "
     "In Perl, my $x = $list[i] and our @all; I<bold> (?i:x). A delay of 150 us (us). i think so, but i moduli no.",
     {{"FIRST_SINGULAR", 7}, {"FIRST_PLURAL", 4}, {"SECOND_PERSON", 7}}},
    {"german-negation-modality.txt",
     "Ich kann das nicht. Du musst doch mal kommen! Keiner wei\u00df es, niemand sagt nichts. "
     "Das m\u00f6chte ich eben nicht. Dein Buch liegt dir zu F\u00fc\u00dfen. Ja, das ist halt so. "
     "Wir k\u00f6nnten es eigentlich wollen.",
     {{"NEGATION", 3}, {"NEG_PRONOMEN", 2}, {"MODALVERB", 5}, {"PARTIKEL", 5}, {"DU", 3}}},
};

std::string example_file(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(ExamplePatterns, EachFileCountsWhatItsCommentsPromise) {
  for (const ExampleCase& example : kExamples) {
    SCOPED_TRACE(example.file);
    const std::string patterns = example_file(example.file);
    ASSERT_FALSE(patterns.empty()) << "missing or empty";
    const testing::ProbeSearch run = testing::probe_search(patterns, {{"text.txt", example.text}});
    EXPECT_EQ(run.stdout_text.find("Regex error"), std::string::npos) << run.stdout_text;

    std::vector<std::pair<std::string, int>> counts;
    for (const auto& label : run.search["files"][0]["labels"]) {
      counts.emplace_back(label["label"].get<std::string>(), label["count"].get<int>());
    }
    EXPECT_EQ(counts, example.counts);
  }
}

// A comment is any line without "==": one that held it by accident would
// turn into a label silently.
TEST(ExamplePatterns, CommentLinesNeverDefineALabel) {
  for (const ExampleCase& example : kExamples) {
    std::istringstream lines(example_file(example.file));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("#")) {
        EXPECT_EQ(line.find("=="), std::string::npos) << example.file << ": " << line;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
