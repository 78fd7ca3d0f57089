/*
 * Cuts up and decodes short pieces of kernel table text. Split fields and trimmed text are views
 * into the caller's buffer, which must outlive them; an unescaped path is a string of its own. No
 * state is kept between calls.
 */
#include "platform/linux/proc_text.h"

#include <algorithm>
#include <charconv>

namespace quorvin {

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Blanks at the end of the line leave nothing after start, so no empty field is added.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first non-digit, so "12kB" ends early and is refused; overflow shows in
    // ec.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string unescapeMountPath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                                (digits[2] - '0')));
                // Skips the digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool listHas(std::string_view commaList, std::string_view item) {
    bool found = false;
    while (!found) {
        const std::size_t comma = commaList.find(',');
        // Whole items are compared, so "rw" does not match "rwx"; without a comma the piece is all
        // that remains.
        found = commaList.substr(0, comma) == item;
        if (comma == std::string_view::npos)
            break;
        commaList.remove_prefix(comma + 1);
    }
    return found;
}

} // namespace quorvin
