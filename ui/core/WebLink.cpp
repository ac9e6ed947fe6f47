#include "ui/core/WebLink.h"

#include <algorithm>
#include <string_view>

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(a) == lower(b);
           });
}

// A link never holds spaces or control characters; the shell would take them as arguments.
bool hasSpaceOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

// Every '%' starts an escape of two hex digits; a launcher would refuse the link, or guess.
bool hasBadEscape(std::string_view text) {
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
        if (i + 2 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2])) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string safeWebLink(const std::string& link) {
    std::string_view trimmed = link;
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    trimmed.remove_prefix(std::min(trimmed.find_first_not_of(kSpace), trimmed.size()));
    trimmed.remove_suffix(trimmed.size() - (trimmed.find_last_not_of(kSpace) + 1));
    std::string text(trimmed);
    if (startsWithNoCase(text, "www.")) {
        text.insert(0, "http://");
    }
    if (text.empty() || hasSpaceOrControl(text) || hasBadEscape(text)) {
        return {};
    }
    for (const std::string_view web : {"http://", "https://"}) {
        if (startsWithNoCase(text, web)) {
            // A host must follow: something before the path, query or fragment.
            const std::string_view rest = std::string_view(text).substr(web.size());
            const std::size_t hostEnd = rest.find_first_of("/?#");
            const std::string_view host = rest.substr(0, hostEnd);
            return host.empty() || host.find('\\') != std::string_view::npos ? std::string() : text;
        }
    }
    if (startsWithNoCase(text, "mailto:") && text.size() > 7) {
        return text;
    }
    return {};
}
