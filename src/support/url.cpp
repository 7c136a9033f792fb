/*
 * Splits absolute URLs into parts, tests them against scope patterns, and percent-encodes or
 * decodes text. Scheme and host are lowered both in parsed URLs and in patterns, so matching can
 * compare them byte for byte. A caller parses the pattern and the URL first; malformed text gives
 * nullopt at that point, and Pattern::matches then checks scheme, host and port before globbing
 * the rest. The encoding functions at the end share one byte-wise encoder and do not depend on the
 * parser.
 */
#include "support/url.hpp"

#include <algorithm>
#include <cctype>

#include "support/utf8.hpp"

namespace vantle::url {

namespace {

bool valid_scheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<int> parse_port(std::string_view s) {
    // Five digits at most keep v at or below 99999, so it cannot overflow before the range check.
    // Leading zeros are accepted: "00080" gives 80.
    if (s.empty() || s.size() > 5) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > 65535) return std::nullopt;
    return v;
}

}  // namespace

std::optional<int> Url::effective_port() const {
    if (port) return port;
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    return std::nullopt;
}

std::string Url::origin() const {
    // A colon in the host can only come from a bracketed IPv6 literal, whose brackets parse
    // removed, so they are put back here. User info is left out, and a port appears only if it was
    // written.
    std::string o = scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
    if (port) o += ":" + std::to_string(*port);
    return o;
}

std::optional<Url> parse(std::string_view text) {
    // Control characters and blanks never belong in a URL we act on.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Url u;
    if (!valid_scheme(text.substr(0, colon))) return std::nullopt;
    u.scheme = utf8::ascii_lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // The fragment goes first, so that a '/', '?' or '@' inside it cannot be taken for a
    // delimiter.
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        u.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (rest.substr(0, 2) != "//") {
        auto q = rest.find('?');
        u.path = std::string(rest.substr(0, q));
        if (q != std::string_view::npos) u.query = std::string(rest.substr(q + 1));
        return u;
    }
    u.hierarchical = true;
    rest = rest.substr(2);
    auto auth_end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, auth_end);
    // substr throws when its start is npos, hence the separate case for a URL that ends with its
    // authority.
    std::string_view tail = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);
    // The last '@' ends the user info: "a@b@c" has userinfo "a@b" and host "c".
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        u.userinfo = std::string(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    // Colons inside the brackets belong to the address, so a port is looked for only after ']'.
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            if (after.size() > 1) {
                u.port = parse_port(after.substr(1));
                if (!u.port) return std::nullopt;
            }
        }
    } else {
        auto pc = authority.rfind(':');
        if (pc != std::string_view::npos) {
            host = authority.substr(0, pc);
            if (pc + 1 < authority.size()) {
                u.port = parse_port(authority.substr(pc + 1));
                if (!u.port) return std::nullopt;
            }
        }
    }
    // Other URL parsers may read a backslash as a slash or decode escapes in a host, so such a
    // host could name a different one there.
    for (char c : host)
        if (c == '\\' || c == '%' || c == '/') return std::nullopt;
    u.host = utf8::ascii_lower(host);
    auto q = tail.find('?');
    u.path = std::string(tail.substr(0, q));
    if (q != std::string_view::npos) u.query = std::string(tail.substr(q + 1));
    return u;
}

// Only the last star needs retrying, as earlier ones already took the shortest text that fits.
// With "*ab" on "aab" the star first takes nothing, 'b' fails against the second 'a', the star
// grows to one character and the rest matches.
bool glob_match(std::string_view p, std::string_view t) {
    // Iterative '*' matching with backtracking to the last star.
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        // Tested before the literal comparison because the text may itself hold '*': otherwise "*"
        // would use up the star on the first character of "*a" and fail.
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::optional<Pattern> Pattern::parse(std::string_view text) {
    Pattern p;
    p.text_ = std::string(text);
    auto colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return std::nullopt;
    p.scheme_ = utf8::ascii_lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        if (rest.empty()) return std::nullopt;
        p.rest_ = std::string(rest);
        return p;
    }
    p.hierarchical_ = true;
    rest = rest.substr(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    p.rest_ = slash == std::string_view::npos ? "*" : std::string(rest.substr(slash));
    auto pc = authority.rfind(':');
    std::string_view host = authority;
    if (pc != std::string_view::npos) {
        host = authority.substr(0, pc);
        p.port_ = parse_port(authority.substr(pc + 1));
        // Unlike in a URL, a colon with no port after it makes the pattern invalid.
        if (!p.port_) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    // A star may stand alone or as the whole first label: "*.example.com" passes, while "a.*",
    // "*a.com", "*.*.com" and "*." are refused.
    if (host != "*" && host.find('*') != std::string_view::npos &&
        !(host.substr(0, 2) == "*." && host.substr(2).find('*') == std::string_view::npos && host.size() > 2))
        return std::nullopt;
    // Brackets are not allowed here, so an IPv6 host can be matched only by the host "*".
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '*' || c == '_')) return std::nullopt;
    p.host_ = utf8::ascii_lower(host);
    return p;
}

bool Pattern::matches(const Url& u) const {
    if (u.scheme != scheme_ || u.hierarchical != hierarchical_) return false;
    // The query was split off an opaque URL too, so it is joined on again before matching. The
    // fragment is never compared.
    if (!hierarchical_) return glob_match(rest_, u.path + (u.query.empty() ? "" : "?" + u.query));
    // Credentials in the authority are never part of an allowed address.
    if (!u.userinfo.empty()) return false;
    if (host_ == "*") {
        if (u.host.empty()) return false;
    } else if (host_.substr(0, 2) == "*.") {
        // The dot stays in the suffix, and the host must be longer than it: "a.example.com"
        // matches, "example.com" and "badexample.com" do not.
        std::string_view suffix = std::string_view(host_).substr(1);  // ".example.com"
        if (u.host.size() <= suffix.size() ||
            u.host.compare(u.host.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
    } else if (u.host != host_) {
        return false;
    }
    // A pattern without a port accepts any port. One with 443 also accepts an https URL that
    // writes none.
    if (port_ && u.effective_port() != port_) return false;
    std::string target = u.path.empty() ? "/" : u.path;
    if (!u.query.empty()) target += "?" + u.query;
    return glob_match(rest_, target);
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// keep: bytes written as they are; space_plus: a blank becomes '+' (form encoding).
std::string percent_encode(std::string_view text, std::string_view keep, bool space_plus) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Works on bytes, not characters: "é" in UTF-8 is C3 A9 and becomes "%C3%A9".
        if (std::isalnum(c) || keep.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else if (space_plus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string encode_component(std::string_view text) { return percent_encode(text, "-._~", false); }

std::optional<std::string> decode_component(std::string_view text) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" i + 2 is 2, the size, and decoding fails.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        // Skips the two digits; the loop steps past the '%'. Decoded bytes are not scanned again,
        // so "%2541" gives "%41".
        i += 2;
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair writes at least "=", so out is empty only before the first pair, even if its
        // name and value are empty.
        if (!out.empty()) out += '&';
        // '+' is not among the kept bytes, so a literal plus becomes "%2B" and cannot be confused
        // with an encoded blank.
        out += percent_encode(name, "*-._", true) + "=" + percent_encode(value, "*-._", true);
    }
    return out;
}

}  // namespace vantle::url
