/*
 * Reads a unit's name back into launcher, application id and instance. parseAppUnit cuts off
 * prefix and suffix and hands the middle to the parser for that suffix, which splits it at its
 * dashes, unescapes the pieces and tells by their number and position what each one is. Services
 * and scopes end in appOf, which checks the id; a slice must end in a reverse-DNS id or goes
 * through parseService again. A name that fits nowhere gives an empty optional, and no state is
 * kept between calls.
 */
#include "platform/linux/app_units.h"

#include <QByteArrayView>
#include <vector>

namespace quorvin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The pieces are views into the caller's text and last no longer than it does. Empty ones are kept
// for unescapedParts to refuse: "gnome-" gives "gnome" and "".
std::vector<std::string_view> splitAtDashes(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t dash = text.find('-');
        parts.push_back(text.substr(0, dash));
        if (dash == std::string_view::npos)
            return parts;
        text.remove_prefix(dash + 1);
    }
}

// Text a desktop would show and could look up as a file name without leaving its folder.
bool isPlainId(std::string_view id) {
    if (id.empty() || id.front() == '.' ||
        !QByteArrayView(id.data(), qsizetype(id.size())).isValidUtf8())
        return false;
    for (const char c : id) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
        // control characters below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/')
            return false;
    }
    return true;
}

// The unescaped parts, or nothing when one is empty or badly escaped.
std::optional<std::vector<std::string>> unescapedParts(std::string_view text) {
    std::vector<std::string> parts;
    // The split has to come before the unescaping: "a\x2db" stays one part and becomes "a-b",
    // where the other order would make two of it.
    for (const std::string_view part : splitAtDashes(text)) {
        std::optional<std::string> plain = unescapeUnitPart(part);
        if (!plain || plain->empty())
            return std::nullopt;
        parts.push_back(std::move(*plain));
    }
    return parts;
}

// Takes what the name has left once the instance is off: launcher and id, or the id alone. The
// index is not checked here, so callers settle the count first.
std::optional<AppUnit> appOf(std::vector<std::string> parts, bool hasLauncher,
                             std::string instance) {
    AppUnit unit;
    if (hasLauncher)
        unit.launcher = std::move(parts.front());
    unit.applicationId = std::move(parts[hasLauncher ? 1 : 0]);
    unit.instance = std::move(instance);
    if (!isPlainId(unit.applicationId))
        return std::nullopt;
    return unit;
}

std::optional<AppUnit> parseService(std::string_view rest) {
    // Looked for in the escaped text, so an "@" written as \x40 does not count. What follows is
    // not split at dashes: "foo@a-b" has the instance "a-b".
    const std::size_t at = rest.find('@');
    std::string instance;
    if (at != std::string_view::npos) {
        // A template without its instance never runs.
        std::optional<std::string> plain = unescapeUnitPart(rest.substr(at + 1));
        if (!plain || plain->empty())
            return std::nullopt;
        instance = std::move(*plain);
        rest = rest.substr(0, at);
    }
    std::optional<std::vector<std::string>> parts = unescapedParts(rest);
    if (!parts)
        return std::nullopt;
    const std::size_t n = parts->size();
    if (n == 3 && instance.empty()) {
        // The convention's first form: app-<launcher>-<ApplicationID>-<RANDOM>.service.
        instance = parts->back();
        parts->pop_back();
        return appOf(std::move(*parts), true, std::move(instance));
    }
    if (n != 1 && n != 2)
        return std::nullopt;
    return appOf(std::move(*parts), n == 2, std::move(instance));
}

std::optional<AppUnit> parseScope(std::string_view rest) {
    std::optional<std::vector<std::string>> parts = unescapedParts(rest);
    // The random part is what tells the ApplicationID from the launcher: a scope always has one.
    if (!parts || rest.find('@') != std::string_view::npos || parts->size() < 2 ||
        parts->size() > 3)
        return std::nullopt;
    std::string instance = parts->back();
    parts->pop_back();
    // Counted after the instance has gone: "gnome-org.gnome.Evince-4242" leaves two parts and so a
    // launcher, "org.gnome.Evince-4242" leaves one.
    const bool hasLauncher = parts->size() == 2;
    return appOf(std::move(*parts), hasLauncher, std::move(instance));
}

std::optional<AppUnit> parseSlice(std::string_view rest) {
    // A slice's name repeats its parents' ("app-gnome-org.gnome.Terminal.slice" sits in
    // app-gnome.slice): only its last part is its own.
    std::optional<std::vector<std::string>> parts = unescapedParts(rest);
    if (!parts || rest.find('@') != std::string_view::npos)
        return std::nullopt;
    const std::string& own = parts->back();
    // The service manager keeps the instances of a template in a slice named after the
    // template's prefix: app-org.kde.konsole@<RANDOM>.service in app-app\x2dorg.kde.konsole.slice.
    if (own.starts_with("app-")) {
        // Only the slice's own layer of escapes is undone so far: "app\x2da\x5cx2db" has become
        // "app-a\x2db", and parseService makes "a-b" of the rest.
        std::optional<AppUnit> unit = parseService(std::string_view(own).substr(4));
        if (unit && unit->instance.empty())
            return unit;
        return std::nullopt;
    }
    // Keeps a parent slice from passing for an app: "gnome" in app-gnome.slice has a single
    // element.
    if (!isReverseDnsId(own))
        return std::nullopt;
    AppUnit unit;
    if (parts->size() == 2)
        unit.launcher = parts->front();
    unit.applicationId = own;
    return unit;
}

bool cut(std::string_view& text, std::string_view prefix, std::string_view suffix) {
    // The text must be longer than both ends together, so they cannot overlap and what is left is
    // never empty: "app-.service" is refused. On failure the text stays as it was.
    if (text.size() <= prefix.size() + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix))
        return false;
    text = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return true;
}

} // namespace

std::optional<std::string> unescapeUnitPart(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '\\') {
            out += part[i];
            continue;
        }
        if (i + 3 >= part.size() || part[i + 1] != 'x')
            return std::nullopt;
        const int high = hexValue(part[i + 2]);
        const int low = hexValue(part[i + 3]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // "\x2d" gives 2 * 16 + 13 = 45, the dash. A letter of several UTF-8 bytes comes back one
        // escape at a time, so valid UTF-8 is not checked here.
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return out;
}

bool isReverseDnsId(std::string_view id) {
    if (id.size() > 255)
        return false;
    std::size_t elements = 0;
    for (;;) {
        const std::size_t dot = id.find('.');
        // Without a further dot this is the whole remainder, so "org.gnome." ends on an empty
        // element and is refused.
        const std::string_view element = id.substr(0, dot);
        if (element.empty() || (element.front() >= '0' && element.front() <= '9'))
            return false;
        for (const char c : element) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok)
                return false;
        }
        ++elements;
        if (dot == std::string_view::npos)
            return elements >= 2;
        id.remove_prefix(dot + 1);
    }
}

std::optional<AppUnit> parseAppUnit(std::string_view unitName) {
    std::string_view rest = unitName;
    if (cut(rest, "app-", ".service"))
        return parseService(rest);
    rest = unitName;
    if (cut(rest, "app-", ".scope"))
        return parseScope(rest);
    rest = unitName;
    if (cut(rest, "app-", ".slice"))
        return parseSlice(rest);
    return std::nullopt;
}

} // namespace quorvin
