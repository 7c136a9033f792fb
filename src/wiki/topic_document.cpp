/*
 * Maps a page path under questions/ to the JSON document kept in its place, recognises and checks
 * such documents, and writes them. is_topic_document looks at the format mark alone, while
 * validate_topic_document also checks the version, head and doc fields. write_topic_document does
 * not look at the text, so validation is up to its caller.
 */
#include "wiki/topic_document.hpp"

#include "support/json.hpp"
#include "wiki/file_write.hpp"
#include "wiki/paths.hpp"

namespace vantle::wiki {

namespace {

constexpr std::string_view kFormat = "reading-topic";

bool has_format(const json::Json& v) {
    if (!v.is_object()) return false;
    auto it = v.find("format");
    return it != v.end() && it->is_string() && it->get_ref<const std::string&>() == kFormat;
}

}  // namespace

std::optional<std::string> topic_native_rel(std::string_view rel) {
    if (!rel.starts_with("questions/") || !ends_with_ci(rel, ".md")) return std::nullopt;
    // "questions/a.md" becomes "questions/a.tiptap.json"; ".MD" is cut the same way, being three
    // characters as well.
    return std::string(rel.substr(0, rel.size() - 3)) + ".tiptap.json";
}

bool is_topic_document(std::string_view text) {
    auto v = json::parse(text);
    return v.ok() && has_format(*v);
}

Result<void> validate_topic_document(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed.ok()) return make_error("主题原生文档 JSON 损坏: " + parsed.error().message);
    const json::Json& v = *parsed;
    auto invalid = make_error("主题原生文档格式无效");
    if (!has_format(v)) return invalid;
    auto version = v.find("version");
    // An integer literal: 1.0 is a different value on the wire.
    if (version == v.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1)
        return invalid;
    // An empty head passes, as only its type is checked. Likewise the items of doc's content array
    // are not looked at.
    auto head = v.find("head");
    if (head == v.end() || !head->is_string()) return invalid;
    auto doc = v.find("doc");
    if (doc == v.end() || !doc->is_object()) return invalid;
    auto type = doc->find("type");
    auto content = doc->find("content");
    if (type == doc->end() || !type->is_string() || type->get_ref<const std::string&>() != "doc")
        return invalid;
    if (content == doc->end() || !content->is_array()) return invalid;
    return ok();
}

Result<bool> write_topic_document(const std::filesystem::path& target, std::string_view text,
                                  bool exclusive) {
    auto failure = write_atomically(target, text, kTopicWritePrefix, exclusive);
    if (!failure) return true;
    // A target that is already there is an answer, not an error: false tells the caller that this
    // text was not written.
    if (failure->step == WriteFailure::Step::target_exists) return false;
    if (failure->step == WriteFailure::Step::create_temp)
        return make_error("创建主题临时文件失败: " + failure->text);
    return make_error("保存主题原生文档失败: " + failure->text);
}

}  // namespace vantle::wiki
