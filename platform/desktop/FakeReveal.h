#pragma once
// A backend for tests: records every file it is asked to show and shows nothing.
#include <string>
#include <vector>

#include "platform/desktop/Reveal.h"

namespace desktop {

class FakeRevealer : public Revealer {
public:
    bool Reveal(const std::string &path) override {
        revealed.push_back(path);
        return result;
    }
    std::vector<std::string> revealed; // every path, in order
    bool result = true;                // what Reveal answers
};

} // namespace desktop
