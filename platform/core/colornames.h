#pragma once
// The platform's colour identifiers as a list, for pickers that offer every named colour.
//
//   for (const std::string& name : qel::GetColorValues()) combo->GetItems()->Add(name);
#include <string>
#include <vector>

namespace qel {

// Every colour identifier ("clBlack" ... "clDefault"), in the platform's order.
std::vector<std::string> GetColorValues();

} // namespace qel
