// How lines are cut into pieces, looked up and rewritten, on content alone.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "propertiesFile.h"

using namespace cna;

namespace {

using std::nullopt;
using std::optional;
using std::string;

// A row of the lookup table. An expected nullopt means that nothing is found, which is not the
// same as an empty string: "k=\n" gives nullopt, but "k=\r\n" gives "", because the CR counts as a
// piece before it is cut.
struct LookupCase {
    const char* name;
    string content;
    string key;
    optional<string> expected;
};

// Exactly one full chunk. A line is taken at most 1023 characters at a time, so text put behind
// this string starts a new chunk and is split like a line of its own. It must be defined before
// the tables, which use it during their own initialisation.
const string kLong(1023, 'x');

// A line is split at runs of '=', and the piece after the first one equal to the key is the value.
// That match settles the answer even when no piece follows: in "a=k\nk=5\n" the k of line one ends
// the search, so 5 is not reported.
const LookupCase kLookupCases[] = {
    {"plain", "x=5\ny=6\n", "y", "6"},
    {"a_b_c_first", "a=b=c\n", "a", "b"},
    {"a_b_c_middle", "a=b=c\n", "b", "c"},
    {"a_b_c_last_has_no_value", "a=b=c\n", "c", nullopt},
    {"empty_value_is_missing", "k=\n", "k", nullopt},
    {"bare_key_is_missing", "k\n", "k", nullopt},
    {"crlf_cut_once", "k=v\r\n", "k", "v"},
    {"only_one_cr_cut", "k=v\r\r\n", "k", "v\r"},
    {"crlf_empty_value_is_empty", "k=\r\n", "k", ""},
    {"first_line_wins", "k=1\nk=2\n", "k", "1"},
    {"no_comment_syntax", "#k=1\nk=2\n", "k", "2"},
    {"hash_key_matches_itself", "#k=1\n", "#k", "1"},
    {"runs_of_equals", "k===v\n", "k", "v"},
    {"leading_equals", "=k=v\n", "k", "v"},
    {"no_final_line_feed", "a=1\nk=v", "k", "v"},
    {"blanks_belong_to_key", "host.demomode = 1\n", "host.demomode", nullopt},
    {"blank_key_found", "host.demomode = 1\n", "host.demomode ", " 1"},
    {"case_sensitive", "Key=1\n", "key", nullopt},
    {"empty_lines", "\n\n\nk=1\n\n", "k", "1"},
    {"value_hides_later_key", "a=k\nk=5\n", "k", nullopt},
    {"nul_ends_line_text", string("k=v\0j=z\nq=1\n", 12), "j", nullopt},
    {"nul_keeps_before", string("k=v\0j=z\nq=1\n", 12), "k", "v"},
    {"nul_next_line", string("k=v\0j=z\nq=1\n", 12), "q", "1"},
    {"long_line_second_chunk", kLong + "key=val\n", "key", "val"},
    {"long_line_first_chunk", "k=" + string(1021, 'a') + "=tail\n", "k", string(1021, 'a')},
    {"long_line_split_value", "k=" + string(1021, 'a') + "=tail\n", "tail", nullopt},
    {"chunk_of_exactly_1023", string(1022, 'y') + "\nk=1\n", "k", "1"},
};

// Lets gtest show a row by its name instead of dumping contents with NUL bytes or a thousand
// characters.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, IndexAndRescanAgree) {
    const auto& c = GetParam();
    props::ParsedProperties parsed(c.content);
    optional<std::string_view> indexed = parsed.find(c.key);
    optional<string> rescanned = props::findByRescan(c.content, c.key);
    EXPECT_EQ(rescanned, c.expected);
    // Must stop the test on a mismatch, since the code below dereferences both optionals.
    ASSERT_EQ(indexed.has_value(), c.expected.has_value());
    if (indexed) {
        EXPECT_EQ(string(*indexed), *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Properties, Lookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return string(info.param.name); });

struct RewriteCase {
    const char* name;
    string content;
    string key;
    string value;
    string expected;
};

// Here the line feed stays on the last piece, unlike in a lookup. So in "a=k\nk=1\n" the first
// line ends in the piece "k\n", which is not k, and line two is replaced. A match replaces the
// whole chunk, so "a=k=z\n" becomes "k=2\n".
const RewriteCase kRewriteCases[] = {
    {"in_place_keeps_order", "a=1\nb=2\nc=3\n", "b", "9", "a=1\nb=9\nc=3\n"},
    {"append", "a=1\n", "c", "3", "a=1\nc=3\n"},
    {"append_after_missing_line_feed", "a=1\nb=2", "c", "3", "a=1\nb=2\nc=3\n"},
    {"append_to_empty", "", "c", "3", "c=3\n"},
    {"crlf_line_replaced_with_lf", "b=1\r\nx=2\r\n", "b", "5", "b=5\nx=2\r\n"},
    {"first_match_only", "k=1\nk=2\n", "k", "3", "k=3\nk=2\n"},
    {"last_piece_keeps_line_feed", "a=k\nk=1\n", "k", "2", "a=k\nk=2\n"},
    {"middle_piece_matches", "a=k=z\nk=1\n", "k", "2", "k=2\nk=1\n"},
    {"bare_key_line_not_replaced", "k\n", "k", "1", "k\nk=1\n"},
    {"bare_last_line_replaced", "k", "k", "1", "k=1\n"},
    {"empty_value_replaced", "key=\n", "key", "v", "key=v\n"},
    {"blank_key_is_other_key", "k = 1\n", "k", "2", "k = 1\nk=2\n"},
    {"long_line_chunk_replaced", kLong + "k=1\n", "k", "2", kLong + "k=2\n"},
    {"binary_kept", string("\x01\xff\0z\n", 5) + "k=1\n", "k", "2", string("\x01\xff\0z\n", 5) + "k=2\n"},
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, FollowsTheLineRules) {
    const auto& c = GetParam();
    EXPECT_EQ(props::applyRewrite(c.content, c.key, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Properties, Rewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return string(info.param.name); });

// Random small files over a tiny alphabet hit every separator pattern.
TEST(PropertiesIndex, MatchesRescanOnRandomContent) {
    std::mt19937 random(12345);
    const char alphabet[] = {'a', 'b', '=', '=', '\n', '\r', '\0', 'k'};
    for (int round = 0; round < 3000; ++round) {
        string content;
        // A length from 0 to 2999. With a line feed drawn one time in eight, lines stay short, so
        // the 1023-character chunks are left to the tables above.
        size_t length = random() % 3000;
        for (size_t i = 0; i < length; ++i) content.push_back(alphabet[random() % sizeof alphabet]);
        props::ParsedProperties parsed(content);
        // The two searches must agree on odd keys too, such as a lone CR, whichever answer that
        // is: no expected value is known here.
        for (const char* key : {"a", "b", "k", "ab", "ka", "\r", "a\r", "bb"}) {
            auto indexed = parsed.find(key);
            auto rescanned = props::findByRescan(content, key);
            ASSERT_EQ(indexed.has_value(), rescanned.has_value()) << round << " " << key;
            if (indexed) {
                ASSERT_EQ(string(*indexed), *rescanned);
            }
        }
    }
}

}  // namespace
