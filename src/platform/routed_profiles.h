#pragma once
// Sends some profile file names to a service of their own (the system's start-up list lives
// elsewhere than ordinary profile files) and every other name to the default service.
#include "platform/profile.h"

#include <QHash>

namespace quorvin {

class RoutedProfileService : public ProfileService {
public:
    explicit RoutedProfileService(ProfileService& fallback) : fallback_(fallback) {}
    // File names match without regard to case, as profile file names do.
    void route(const QString& fileName, ProfileService& service) {
        routes_.insert(fileName.toLower(), &service);
    }
    std::unique_ptr<Profile> open(const QString& fileName) override {
        ProfileService* s = routes_.value(fileName.toLower(), &fallback_);
        return s->open(fileName);
    }

private:
    ProfileService& fallback_;
    QHash<QString, ProfileService*> routes_;
};

} // namespace quorvin
