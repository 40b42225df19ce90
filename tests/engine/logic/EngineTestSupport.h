#pragma once
// Shared pieces of the engine's logic tests: a private home folder, small file
// helpers and the recorded program output in data/.
#include <gtest/gtest.h>

#include "tests/support/IsolatedHome.h"
#include "tests/support/TempFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace enginetest {

namespace fs = std::filesystem;

using vmtest::readFile;
using vmtest::writeFile;

// A fresh folder that stands in for the user's home: HOME and the XDG folders
// point into it while the fixture lives.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        home_.emplace("vm-engine-test");
        root = home_->root();
    }
    void TearDown() override { home_.reset(); }
    fs::path root;

private:
    std::optional<vmtest::IsolatedHome> home_;
};

// One recorded run of ffmpeg or curl (see data/README.md).
struct Recording {
    std::vector<std::string> chunks;
    int exit = 0;
    std::string all() const {
        std::string s;
        for (const auto &c : chunks)
            s += c;
        return s;
    }
};

inline Recording loadRecording(const std::string &name) {
    QFile f(QString::fromStdString(std::string(VIDMORI_SOURCE_DIR) + "/tests/engine/logic/data/" + name +
                                   ".json"));
    Recording r;
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no recording " << name;
        return r;
    }
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (const auto &c : o.value("chunks").toArray())
        r.chunks.push_back(c.toString().toStdString());
    r.exit = o.value("exit").toInt();
    return r;
}

} // namespace enginetest
