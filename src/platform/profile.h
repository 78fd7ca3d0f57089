#pragma once
// Profile (INI) files, read and written one entry at a time. A Profile is bound to a file name and
// holds nothing else: every call is its own read or write of the file, with no cache.
#include <QString>
#include <cstdint>
#include <memory>

namespace quorvin {

class Profile {
public:
    virtual ~Profile() = default;
    // The stored text (at most 255 characters), or def when the file, section or entry is missing.
    // Sections and entry names match without regard to case.
    virtual QString ReadString(const QString& section, const QString& ident,
                               const QString& def) = 0;
    // Stores the text, creating file, section and entry as needed.
    // Throws ProfileWriteError naming the file name the profile was opened with when refused.
    virtual void WriteString(const QString& section, const QString& ident,
                             const QString& value) = 0;

    // The stored text read by the profile integer rules; def when missing or not an integer.
    std::int32_t ReadInteger(const QString& section, const QString& ident, std::int32_t def);
    void WriteInteger(const QString& section, const QString& ident, std::int32_t value);
    bool ReadBool(const QString& section, const QString& ident, bool def);
    void WriteBool(const QString& section, const QString& ident, bool value);
};

class ProfileService {
public:
    virtual ~ProfileService() = default;
    // A profile object on the given file name; nothing is read yet. A bare name such as
    // "quorvin.ini" resolves to the program's profile folder.
    virtual std::unique_ptr<Profile> open(const QString& fileName) = 0;
};

} // namespace quorvin
