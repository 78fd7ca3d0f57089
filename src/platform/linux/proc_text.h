#pragma once
// The text of the kernel's tables under /proc (swaps, cgroup, mountinfo, cgroup files): lines,
// blank-separated fields, plain unsigned numbers and the octal escapes of paths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

// Splits text into lines and calls f on each (without the newline).
template <typename F> void forEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        f(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Splits a line at runs of blanks and tabs.
std::vector<std::string_view> fields(std::string_view line);
// Decimal digits alone, fitting 64 bits; nothing for anything else, the empty text included.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);
// Without trailing newlines, returns and blanks and without leading blanks.
std::string_view trimmed(std::string_view text);
// mountinfo (and swaps) write blanks, tabs, newlines and backslashes in paths as a backslash and
// three octal digits; this decodes them.
std::string unescapeMountPath(std::string_view text);
// Whether a comma-separated list holds the item.
bool listHas(std::string_view commaList, std::string_view item);

} // namespace quorvin
