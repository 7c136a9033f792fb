// Topic documents: a question page stored as JSON ("reading-topic") in a twin file beside the
// Markdown path that still names it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vantle::wiki {

// questions/X.md (at any depth under questions/) -> questions/X.tiptap.json; none otherwise.
std::optional<std::string> topic_native_rel(std::string_view rel);

// The whole text is JSON whose "format" member is the string "reading-topic".
bool is_topic_document(std::string_view text);

// The members the native side relies on: format, an integer version 1, a string head and a
// doc of type "doc" with a content array.
Result<void> validate_topic_document(std::string_view text);

// Replaces target whole or leaves it as it was. With exclusive an existing target is never
// replaced and the answer is false.
Result<bool> write_topic_document(const std::filesystem::path& target, std::string_view text,
                                  bool exclusive = false);

}  // namespace vantle::wiki
