/*
 * Turns segments into JSON objects, and a list of them into an array in the same order.
 */
#include "transcribe/segment.hpp"

namespace vantle::transcribe {

json::Json to_json(const Segment& s) {
    json::Json o = json::Json::object();
    o["idx"] = s.idx;
    o["beginMs"] = s.begin_ms;
    o["endMs"] = s.end_ms;
    o["text"] = s.text;
    // Both branches are spelled as Json because the conditional operator needs one common type.
    o["speakerId"] = s.speaker_id ? json::Json(*s.speaker_id) : json::Json(nullptr);
    return o;
}

json::Json to_json(const std::vector<Segment>& segments) {
    json::Json a = json::Json::array();
    for (const auto& s : segments) a.push_back(to_json(s));
    return a;
}

}  // namespace vantle::transcribe
