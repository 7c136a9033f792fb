// The argument records of the reading-index commands, with their wire forms: camelCase
// keys, or an array of the values in field order.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace vantle::reading_index {

struct ChapterChunkInput {
    std::string id;
    std::string book_id;
    std::string chapter_href;
    std::optional<std::string> chapter_title;
    std::int64_t char_count = 0;
    std::optional<std::string> cfi_start;
    std::optional<std::string> cfi_end;
    std::int64_t summary_order = 0;
};

struct ParagraphChunkInput {
    std::string id;
    std::string book_id;
    std::string chapter_chunk_id;
    std::string text;
    std::int64_t char_count = 0;
    std::optional<std::string> cfi_start;
    std::optional<std::string> cfi_end;
    std::int64_t seq = 0;
    std::optional<std::string> struct_group_id;
};

struct SentenceInputV2 {
    std::string id;
    std::string book_id;
    std::string chapter_href;
    std::optional<std::string> chunk_id;
    std::optional<std::int64_t> seq_in_chunk;
    std::int64_t ordinal = 0;
    std::string text;
    std::string cfi_range;
    std::int64_t created_at = 0;
};

struct ChunkEmbeddingInput {
    std::string chunk_id;
    std::string book_id;
    std::vector<float> embedding;
    std::int64_t dim = 0;
    std::string model;
    std::int64_t created_at = 0;
};

struct ChunkContextInput {
    std::string chunk_id;
    std::string book_id;
    std::string context_text;
};

}  // namespace vantle::reading_index

namespace vantle::json {

template <>
struct Record<reading_index::ChapterChunkInput> {
    using T = reading_index::ChapterChunkInput;
    static constexpr std::string_view name = "ChapterChunkInput";
    static constexpr auto fields =
        std::make_tuple(field("id", &T::id), field("bookId", &T::book_id),
                        field("chapterHref", &T::chapter_href), field("chapterTitle", &T::chapter_title),
                        field("charCount", &T::char_count), field("cfiStart", &T::cfi_start),
                        field("cfiEnd", &T::cfi_end), field("summaryOrder", &T::summary_order));
};

template <>
struct Record<reading_index::ParagraphChunkInput> {
    using T = reading_index::ParagraphChunkInput;
    static constexpr std::string_view name = "ParagraphChunkInput";
    static constexpr auto fields = std::make_tuple(
        field("id", &T::id), field("bookId", &T::book_id), field("chapterChunkId", &T::chapter_chunk_id),
        field("text", &T::text), field("charCount", &T::char_count), field("cfiStart", &T::cfi_start),
        field("cfiEnd", &T::cfi_end), field("seq", &T::seq), field("structGroupId", &T::struct_group_id));
};

template <>
struct Record<reading_index::SentenceInputV2> {
    using T = reading_index::SentenceInputV2;
    static constexpr std::string_view name = "SentenceInputV2";
    static constexpr auto fields = std::make_tuple(
        field("id", &T::id), field("bookId", &T::book_id), field("chapterHref", &T::chapter_href),
        field("chunkId", &T::chunk_id), field("seqInChunk", &T::seq_in_chunk), field("ordinal", &T::ordinal),
        field("text", &T::text), field("cfiRange", &T::cfi_range), field("createdAt", &T::created_at));
};

template <>
struct Record<reading_index::ChunkEmbeddingInput> {
    using T = reading_index::ChunkEmbeddingInput;
    static constexpr std::string_view name = "ChunkEmbeddingInput";
    static constexpr auto fields = std::make_tuple(
        field("chunkId", &T::chunk_id), field("bookId", &T::book_id), field("embedding", &T::embedding),
        field("dim", &T::dim), field("model", &T::model), field("createdAt", &T::created_at));
};

template <>
struct Record<reading_index::ChunkContextInput> {
    using T = reading_index::ChunkContextInput;
    static constexpr std::string_view name = "ChunkContextInput";
    static constexpr bool refuse_duplicate_keys = true;
    static constexpr auto fields = std::make_tuple(
        field("chunkId", &T::chunk_id), field("bookId", &T::book_id), field("contextText", &T::context_text));
};

// The array form of these records holds every field, the optional ones too: a shorter
// array fails with "invalid length {n}, expected struct {name} with {count} elements"
// (after the values it does hold have been read), a longer one with "invalid length {n},
// expected fewer elements in array" (after the first {count} have been read).
template <class T>
Result<T> read_full_record(const Json& v) {
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
    if (!v.is_array() || v.size() == count) return read_record<T>(v);
    if (v.size() > count) {
        auto head = read_record<T>(Json(v.begin(), v.begin() + count));
        if (!head.ok()) return std::move(head).error();
        return make_error("invalid length " + std::to_string(v.size()) +
                          ", expected fewer elements in array");
    }
    auto partial = read_record<T>(v);
    if (!partial.ok()) return std::move(partial).error();
    return invalid_length(v.size(), Record<T>::name, count);
}

// The records whose optional fields the array form must hold as well.
template <class T>
concept FullArrayRecord = RecordType<T> &&
    (std::same_as<T, reading_index::ChapterChunkInput> ||
     std::same_as<T, reading_index::ParagraphChunkInput> || std::same_as<T, reading_index::SentenceInputV2> ||
     std::same_as<T, reading_index::ChunkEmbeddingInput>);

template <FullArrayRecord T>
struct Reader<T> {
    static Result<T> read(const Json& v) { return read_full_record<T>(v); }
};

// Every field is required, so the plain record reader already refuses an array of
// another length with "struct ChunkContextInput with 3 elements".

}  // namespace vantle::json
