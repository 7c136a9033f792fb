// The skeleton of a new knowledge base: the agent's instructions file and the four page
// folders, each kept in git by an empty .gitkeep.
#pragma once

#include <string_view>

#include "support/result.hpp"
#include "wiki/git.hpp"

namespace vantle::wiki {

// The built-in text of CLAUDE.md.
extern const std::string_view kInstructions;

// Creates what is missing and commits (the gap when history could not record it). Nothing
// existing is changed, no link is written through, and nothing is created outside the
// root. An error stops the seed where it occurs; what was created before stays.
Result<HistoryGap> seed(std::string_view root);

}  // namespace vantle::wiki
