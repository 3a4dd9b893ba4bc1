#pragma once
// What SQL writers for databases other than the local one need so that their conditions match the
// filter evaluation exactly: its view of text, and its case mapping.
#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

class TFilterExpr;

// Valid UTF-8 without NUL characters (text a database sees exactly as the evaluator does).
bool FilterTextIsClean(std::string_view s);
// Number of characters (code points) of UTF-8 text.
size_t FilterTextLength(std::string_view s);
// The text as UPPER / LOWER give it; LOWER is also the folding of case-insensitive comparisons.
std::string FilterMapCase(std::string_view s, bool upper);
// The non-ASCII characters that UPPER (upper) or LOWER changes, and what each becomes: two UTF-8
// texts with as many characters each, in the same order.
void FilterCaseTable(bool upper, std::string& from, std::string& to);
// The expression tree is at most maxDepth levels deep and has at most maxNodes nodes (what a
// database's parser takes in one statement).
bool FilterTreeFits(const TFilterExpr& expr, int maxDepth, size_t maxNodes);

} // namespace qel
