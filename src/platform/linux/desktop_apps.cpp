/*
 * Turns an application id into the name, icon and menu flag of its desktop entry.
 * DesktopAppFinder::find() asks known_ first, then walks the applications folders through
 * inApplications() and, when told to, the autostart folders, until read() reports a file. read()
 * hands the text to parseDesktopApp(), which ranks localised lines by the list from
 * localeVariants(). Found keeps apart that a file exists and that it yields an app, so a hidden
 * entry can end the search with nothing.
 */
#include "platform/linux/desktop_apps.h"

#include "platform/linux/checked_file.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/home_folder.h"
#include "platform/linux/unique_fd.h"

#include <QFile>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace quorvin {

namespace {

constexpr std::size_t kMaxEntryBytes = 1 << 20;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The size check keeps the root folder: "/" stays "/", while "/usr/share//" becomes "/usr/share".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The absolute entries of a colon-separated list, or of `fallback` when the list is unset or empty.
std::vector<std::string> folderList(const std::string& list, const char* fallback) {
    const std::string text = list.empty() ? std::string(fallback) : list;
    std::vector<std::string> folders;
    std::size_t at = 0;
    // The bound is inclusive because a closing colon leaves at equal to the size: "/a:" has a last
    // round at 3 with an empty entry, which is skipped. The fallback stands in for an empty list
    // only; a list of nothing but relative entries gives no folders.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(':', at), text.size());
        const std::string entry = text.substr(at, end - at);
        if (!entry.empty() && entry.front() == '/')
            folders.push_back(withoutTrailingSlashes(entry));
        at = end + 1;
    }
    return folders;
}

std::string absoluteOr(const std::string& value, const std::string& fallback) {
    return !value.empty() && value.front() == '/' ? withoutTrailingSlashes(value) : fallback;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLookupSafe(const std::string& id) {
    return !id.empty() && id.front() != '.' && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

} // namespace

std::vector<std::string> localeVariants(std::string_view locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    std::string_view modifier;
    // The modifier comes off first, as it stands behind the encoding. "de_DE.UTF-8@euro" is cut
    // into "@euro", "de" and "_DE"; the parts keep their "@" and "_", so joining them needs no
    // separators.
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos)
        locale = locale.substr(0, dot);
    std::string_view lang = locale;
    std::string_view country;
    if (const std::size_t under = locale.find('_'); under != std::string_view::npos) {
        lang = locale.substr(0, under);
        country = locale.substr(under);
    }
    // "C.UTF-8" gets past the first check and is plain "C" only once its encoding is cut off.
    if (lang == "C" || lang == "POSIX")
        return {};
    std::vector<std::string> variants;
    const auto add = [&](std::string v) {
        if (!v.empty() && v.front() != '@' && v.front() != '_')
            variants.push_back(std::move(v));
    };
    if (!country.empty() && !modifier.empty())
        add(std::string(lang) + std::string(country) + std::string(modifier));
    if (!country.empty())
        add(std::string(lang) + std::string(country));
    if (!modifier.empty())
        add(std::string(lang) + std::string(modifier));
    add(std::string(lang));
    return variants;
}

std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        if (!value.empty())
            return value;
    }
    return {};
}

std::optional<DesktopApp> parseDesktopApp(const QByteArray& text, std::string_view locale) {
    const std::vector<std::string> variants = localeVariants(locale);
    // For each key, the rank of the variant taken so far: 0 the most specific, variants.size()
    // the unlocalised value, and above that none yet.
    struct Pick {
        std::size_t rank = SIZE_MAX;
        QByteArray value;
    };
    Pick name, icon;
    std::optional<QByteArray> noDisplay, hidden;
    for (const DesktopEntryLine& line : desktopEntryLines(text)) {
        // With the locale "de_DE" the ranks are 0 for Name[de_DE], 1 for Name[de] and 2 for Name,
        // so the most specific line wins wherever it stands in the file.
        std::size_t rank = variants.size();
        if (!line.locale.isEmpty()) {
            rank = SIZE_MAX;
            for (std::size_t i = 0; i < variants.size(); ++i)
                if (line.locale == QByteArray::fromStdString(variants[i]))
                    rank = i;
            if (rank == SIZE_MAX)
                continue;
        }
        Pick* pick = line.key == "Name" ? &name : line.key == "Icon" ? &icon : nullptr;
        // The strict comparison keeps the first of two lines with the same rank.
        if (pick && rank < pick->rank) {
            pick->rank = rank;
            pick->value = line.value;
        } else if (line.locale.isEmpty() && line.key == "NoDisplay" && !noDisplay) {
            noDisplay = line.value.trimmed();
        } else if (line.locale.isEmpty() && line.key == "Hidden" && !hidden) {
            hidden = line.value.trimmed();
        }
    }
    if (hidden == "true")
        return std::nullopt;
    DesktopApp app;
    // Escapes are undone only for the lines that won; path stays empty here and is filled in by
    // read().
    app.name = desktopStringValue(name.value).toStdString();
    app.icon = desktopStringValue(icon.value).toStdString();
    app.noDisplay = noDisplay == "true";
    return app;
}

DesktopFolders DesktopFolders::fromEnvironment() {
    const std::string home = QFile::encodeName(homeFolder()).toStdString();
    DesktopFolders folders;
    folders.applications.push_back(
        absoluteOr(environment("XDG_DATA_HOME"), home + "/.local/share") + "/applications");
    for (const std::string& f :
         folderList(environment("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        folders.applications.push_back(f + "/applications");
    folders.autostart.push_back(QFile::encodeName(configFolder()).toStdString() + "/autostart");
    for (const std::string& f : folderList(environment("XDG_CONFIG_DIRS"), "/etc/xdg"))
        folders.autostart.push_back(f + "/autostart");
    return folders;
}

DesktopAppFinder::DesktopAppFinder(DesktopFolders folders, std::string locale)
    : folders_(std::move(folders)), locale_(std::move(locale)) {}

DesktopAppFinder::Found DesktopAppFinder::read(const std::string& path) const {
    // A file that cannot be opened (missing, no regular file, not readable) is passed over, as
    // the desktop's own lookup does.
    FileCheck check = FileCheck::Ok;
    UniqueFd fd(openChecked(AT_FDCWD, path.c_str(), O_RDONLY, false, std::nullopt, &check));
    if (fd.fd() < 0)
        return {};
    // From here on the file counts as found, even when readBounded() gives no text or the entry is
    // hidden, so it masks an entry of the same id in later folders.
    Found found{true, std::nullopt};
    const std::optional<std::string> text = readBounded(fd.fd(), kMaxEntryBytes, false);
    if (!text)
        return found;
    found.app = parseDesktopApp(QByteArray::fromStdString(*text), locale_);
    if (found.app)
        found.app->path = path;
    return found;
}

// The plain name is tried first, then each dash from left to right as a folder border. For "a-b-c"
// that is a-b-c.desktop, a/b-c.desktop, a/b/c.desktop and a-b/c.desktop, the nested ones only
// where the subfolder exists. The id gets shorter with each level, so the recursion ends.
DesktopAppFinder::Found DesktopAppFinder::inApplications(const std::string& folder,
                                                         const std::string& id) const {
    if (Found f = read(folder + "/" + id + ".desktop"); f.exists)
        return f;
    for (std::size_t dash = id.find('-'); dash != std::string::npos;
         dash = id.find('-', dash + 1)) {
        const std::string sub = id.substr(0, dash);
        // isLookupSafe() checks for a leading "." on the whole id only, so the ".." inside
        // "a-..-b" has to be turned away here, before it becomes a step in the path.
        if (sub.empty() || sub == "." || sub == ".." || !isFolder(folder + "/" + sub))
            continue;
        if (Found f = inApplications(folder + "/" + sub, id.substr(dash + 1)); f.exists)
            return f;
    }
    return {};
}

std::optional<DesktopApp> DesktopAppFinder::find(const std::string& applicationId, bool autostart) {
    const auto key = std::make_pair(applicationId, autostart);
    // An empty answer is kept too, so an id without an entry is searched for once per autostart
    // value and stays without one for the life of this finder.
    if (const auto known = known_.find(key); known != known_.end())
        return known->second;
    std::optional<DesktopApp> app;
    // A refused id counts as decided from the start: both loops break at once and the empty answer
    // is stored.
    bool decided = !isLookupSafe(applicationId);
    for (const std::string& folder : folders_.applications) {
        if (decided)
            break;
        if (Found f = inApplications(folder, applicationId); f.exists) {
            app = f.app;
            decided = true;
        }
    }
    for (const std::string& folder : folders_.autostart) {
        if (decided || !autostart)
            break;
        // In the autostart folders the id is only a file name; its dashes are not tried as
        // subfolders.
        if (Found f = read(folder + "/" + applicationId + ".desktop"); f.exists) {
            app = f.app;
            decided = true;
        }
    }
    known_.emplace(key, app);
    return app;
}

} // namespace quorvin
