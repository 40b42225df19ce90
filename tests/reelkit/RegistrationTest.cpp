// ReelKit's registration as a host sees it: the plug-in is loaded here and
// started with a fake host's resolver, which records every record it gets.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/PluginDeclaration.h"
#include "platform/framework/PluginRecords.h"

namespace {

// Hands the plug-in's entry point a resolver backed by a FakeHost and checks everything the
// plug-in registers through it. start() points gHost at the test's own FakeHost before the entry
// point runs, because the callbacks are plain functions with no context argument and can only
// write through that global. fakeResolve gives out the fake registration functions by name, and
// these flatten each record into text lines, raw method pointers and a list of faults. The tests
// then compare the lines with a golden list, repeat the start with other host versions, and call
// the registered global method to see whose entry it uses.
struct RegisteredMethod {
    REALproc function;
    const char *declaration;
};

// The fake host: which entries it has, what it was asked and what it got.
struct FakeHost {
    std::optional<double> version = 2008.0; // none: no "REALGetRBVersion"
    // Names refused by fakeResolve even though it knows them; a refused request is still counted
    // in asked.
    std::set<std::string> missing;
    bool enterMovies = true;
    std::map<std::string, int> asked;
    std::vector<std::intptr_t> pluginVersions;
    std::vector<std::string> lines;
    std::vector<RegisteredMethod> methods; // every method in registration order
    std::vector<std::string> faults;
    REALmethodDefinition *global = nullptr;
};
// Points at a local of the running test, so it is valid only until that test returns; the next
// start() replaces it.
FakeHost *gHost = nullptr;

// Turns one class record into a heading line followed by its methods and then its properties, the
// order the golden list expects. Deviations go into faults instead of failing here, so a test sees
// them together with the lines.
void recordClass(REALclassDefinition *record, bool extension) {
    FakeHost &h = *gHost;
    if (record->version != 9 || record->superName || record->forSystemUse != 0 || record->events ||
        record->eventCount || record->constants || record->sharedMethods || record->mFlags)
        h.faults.push_back(std::string("unexpected fields in ") + record->name);
    std::string line = std::string(extension ? "extension " : "class ") + record->name;
    if (!extension) {
        // One native word of instance data.
        if (record->dataSize != std::intptr_t(sizeof(void *)))
            h.faults.push_back(std::string("data size of ") + record->name);
        line += " data";
    } else if (record->dataSize != 0) {
        h.faults.push_back(std::string("extension with data: ") + record->name);
    }
    if (record->constructor)
        line += " constructor";
    if (record->destructor)
        line += " destructor";
    h.lines.push_back(line);
    // Must pick the same layout as the plug-in does: no version entry or a version below 5.9 means
    // the older method records. So 5.8 reads old records, while 5.9 and 2008 read current ones.
    const bool oldLayout = !h.version || *h.version < 5.9;
    for (std::intptr_t i = 0; i < record->methodCount; ++i) {
        RegisteredMethod m;
        if (oldLayout) {
            // The cast comes before the index, so the step from one record to the next is the old
            // record's size. Indexing as current records would go wrong from the second method on.
            const auto &old = reinterpret_cast<const REALmethodDefinitionOld *>(record->methods)[i];
            m = {old.function, old.declaration};
            if (old.setterFunction)
                h.faults.push_back("setter in an old record");
        } else {
            const REALmethodDefinition &d = record->methods[i];
            m = {d.function, d.declaration};
            if (d.setterFunction || d.mFlags)
                h.faults.push_back(std::string("setter or flags in ") + d.declaration);
        }
        h.methods.push_back(m);
        h.lines.push_back(std::string("method ") + record->name + " " + m.declaration);
    }
    for (std::intptr_t i = 0; i < record->propertyCount; ++i) {
        const REALproperty &p = record->properties[i];
        // A getter is required and a setter is optional; the setter only decides whether the line
        // ends in " write".
        if (p.group || p.flags || p.param || p.editor || p.enumCount || p.enumEntries || !p.getter)
            h.faults.push_back(std::string("property fields of ") + p.name);
        h.lines.push_back(std::string("property ") + record->name + " " + p.name + " " + p.type + " read" +
                          (p.setter ? " write" : ""));
    }
}

void fakeRegisterPluginVersion(std::intptr_t version) {
    gHost->pluginVersions.push_back(version);
}
void fakeRegisterClass(REALclassDefinition *record) {
    recordClass(record, false);
}
void fakeRegisterClassExtension(REALclassDefinition *record) {
    recordClass(record, true);
}
void fakeRegisterMethod(REALmethodDefinition *record) {
    // The record itself is kept, not a copy, and tests call its function after the start, so it
    // has to outlive the registration call.
    gHost->global = record;
    gHost->lines.push_back(std::string("global ") + record->declaration);
    gHost->methods.push_back({record->function, record->declaration});
}
// Reads the optional without a check; fakeResolve gives this function out only when version holds
// a value.
double fakeVersion() {
    return *gHost->version;
}
bool fakeEnterMovies() {
    return gHost->enterMovies;
}

void *fakeResolve(const char *name) {
    FakeHost &h = *gHost;
    // Counted before any refusal, so the tests can also prove how often a missing entry was
    // requested.
    ++h.asked[name];
    if (h.missing.count(name))
        return nullptr;
    const std::string n = name;
    if (n == "RegisterPluginVersion")
        return reinterpret_cast<void *>(&fakeRegisterPluginVersion);
    if (n == "PluginRegisterClass")
        return reinterpret_cast<void *>(&fakeRegisterClass);
    if (n == "PluginRegisterClassExtension")
        return reinterpret_cast<void *>(&fakeRegisterClassExtension);
    if (n == "PluginRegisterMethod")
        return reinterpret_cast<void *>(&fakeRegisterMethod);
    if (n == "REALGetRBVersion")
        return h.version ? reinterpret_cast<void *>(&fakeVersion) : nullptr;
    if (n == "REALenterMovies")
        return reinterpret_cast<void *>(&fakeEnterMovies);
    return nullptr;
}

// The static handle loads the library once per process, so the plug-in's own globals survive from
// one start to the next. That is what makes a second start with another host a real test. Returns
// null when loading fails, and start() then registers nothing.
REALPluginMainProc pluginMain() {
    static void *library = ::dlopen(REELKIT_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << ::dlerror();
    return library ? reinterpret_cast<REALPluginMainProc>(::dlsym(library, "REALPluginMain")) : nullptr;
}

// Starts the plug-in with a fresh fake host.
FakeHost &start(FakeHost &host) {
    gHost = &host;
    REALPluginMainProc main = pluginMain();
    if (main)
        main(&fakeResolve);
    return host;
}

// Keeps the file's order, since registration order is compared too. A file that cannot be opened
// gives an empty list, which fails the comparison.
std::vector<std::string> goldenList() {
    std::ifstream in(VIDMORI_SOURCE_DIR "/tests/reelkit/ReelKitMembers.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

TEST(ReelKitRegistration, RegistersEveryMemberUnderItsExactDeclaration) {
    FakeHost host;
    start(host);
    EXPECT_EQ(host.pluginVersions, std::vector<std::intptr_t>{9});
    EXPECT_EQ(host.lines, goldenList());
    // The streamed front() is evaluated only when the check fails, so it is not reached with an
    // empty list.
    EXPECT_TRUE(host.faults.empty()) << host.faults.front();

    // 92 members: the two classes' constructor and destructors count too.
    int members = 0;
    for (const std::string &line : host.lines) {
        members +=
            line.rfind("method ", 0) == 0 || line.rfind("property ", 0) == 0 || line.rfind("global ", 0) == 0;
        // A class line can count twice: "class X data constructor destructor" adds one here and
        // one below, while the heading itself adds nothing.
        members += line.find(" constructor") != std::string::npos;
        members += line.find(" destructor") != std::string::npos;
    }
    EXPECT_EQ(members, 92);
    for (const RegisteredMethod &m : host.methods) {
        EXPECT_TRUE(fw::plugin::ParseDeclaration(m.declaration).valid) << m.declaration;
        EXPECT_NE(m.function, nullptr) << m.declaration;
    }
}

TEST(ReelKitRegistration, OlderHostsGetThreeFieldMethodRecords) {
    FakeHost current;
    start(current);
    struct Case {
        const char *what;
        std::optional<double> version;
    };
    // Two cases take the old layout, and 5.9 is the first version that takes the current one.
    for (const Case &c : {Case{"5.8", 5.8}, Case{"no version entry", std::nullopt}, Case{"5.9", 5.9}}) {
        SCOPED_TRACE(c.what);
        FakeHost older;
        older.version = c.version;
        start(older);
        EXPECT_EQ(older.lines, current.lines);
        EXPECT_TRUE(older.faults.empty()) << older.faults.front();
        // Stops the test on a mismatch, because the loop indexes both lists with one counter.
        ASSERT_EQ(older.methods.size(), current.methods.size());
        for (std::size_t i = 0; i < current.methods.size(); ++i) {
            EXPECT_EQ(older.methods[i].function, current.methods[i].function);
            // These are char pointers, so the check compares addresses: both layouts must point at
            // the very same string, not just equal text.
            EXPECT_EQ(older.methods[i].declaration, current.methods[i].declaration);
        }
    }
}

TEST(ReelKitRegistration, HostEntriesAreLookedUpOnceWhenThePlugInStarts) {
    FakeHost host;
    host.missing = {"RegisterPluginVersion", "REALenterMovies"};
    start(host);
    // Without "RegisterPluginVersion" the plug-in still registers everything.
    EXPECT_TRUE(host.pluginVersions.empty());
    EXPECT_EQ(host.lines, goldenList());
    ASSERT_NE(host.global, nullptr);
    for (const auto &[name, times] : host.asked)
        EXPECT_EQ(times, 1) << name;
    auto enterMovies = reinterpret_cast<std::int32_t (*)()>(host.global->function);

    // The table is read-only after the start (members may run on several
    // threads): an entry the host lacked then stays missing.
    EXPECT_EQ(enterMovies(), 0);
    // From here the fake would supply the entry if asked, so the second 0 and the count of 1 show
    // that the plug-in does not ask again.
    host.missing.clear();
    EXPECT_EQ(enterMovies(), 0);
    EXPECT_EQ(host.asked["REALenterMovies"], 1);
}

TEST(ReelKitRegistration, ANewHostIsAskedAfresh) {
    FakeHost first;
    start(first);
    // The same function is called before and after the second start; its answer changes from 1 to
    // 0 because the plug-in has replaced its entry table.
    auto enterMovies = reinterpret_cast<std::int32_t (*)()>(first.global->function);
    EXPECT_EQ(enterMovies(), 1);
    FakeHost second;
    second.enterMovies = false;
    start(second);
    EXPECT_EQ(enterMovies(), 0); // the first host's entry is not used any more
    EXPECT_EQ(second.asked["REALenterMovies"], 1);
}

} // namespace
