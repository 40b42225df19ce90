/*
 * Calls append their arguments to public lists, or bump a counter for Launch, so a test sets the
 * answer fields first and reads the records afterwards.
 */
#pragma once
// A library for tests: records every call and answers what the test set.
#include <string>
#include <vector>

#include "platform/musiclibrary/MusicLibrary.h"

namespace musiclibrary {

class FakeMusicLibrary : public MusicLibrary {
public:
    struct Added {
        std::string path, source;
    };
    struct Written {
        std::int32_t id;
        std::string source;
        TrackData data;
    };

    bool Launch() override {
        ++launches;
        return launchResult;
    }
    AddResult AddFile(const std::string &path, const std::string &source) override {
        added.push_back({path, source});
        // The sign of addResult decides: 1234 goes back with an empty failure text, 0 or -1 with
        // addFailure.
        return {addResult, addResult > 0 ? std::string() : addFailure};
    }
    // Has no settable answer: it succeeds for any id, even one AddFile never returned.
    bool WriteTrackData(std::int32_t id, const std::string &source, const TrackData &data) override {
        written.push_back({id, source, data});
        return true;
    }

    bool launchResult = true;
    std::int32_t addResult = 1234;
    std::string addFailure = "the fake library refuses";
    int launches = 0;
    std::vector<Added> added;
    std::vector<Written> written;
};

} // namespace musiclibrary
