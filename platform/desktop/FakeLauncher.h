#pragma once
// A backend for tests: records every request and starts nothing.
#include <map>
#include <vector>

#include "platform/desktop/Launcher.h"

namespace desktop {

class FakeLauncher : public Launcher {
public:
    struct Request {
        std::string application;
        std::string document;
        bool inBackground = false;
    };

    bool OpenWith(const std::string &application, const std::string &document, bool inBackground) override {
        requests.push_back({application, document, inBackground});
        return openResult;
    }
    std::optional<std::string> FindApplication(const std::string &name) override {
        lookups.push_back(name);
        auto it = applications.find(name);
        if (it == applications.end())
            return std::nullopt;
        return it->second;
    }

    std::vector<Request> requests;                   // every OpenWith, in order
    std::vector<std::string> lookups;                // every FindApplication name, in order
    std::map<std::string, std::string> applications; // name -> path answered by FindApplication
    bool openResult = true;                          // what OpenWith answers
};

} // namespace desktop
