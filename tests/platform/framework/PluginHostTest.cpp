// The plug-in host with a small plug-in defined here: registration through the
// resolver, both method-record layouts, objects with instance data, framework
// values, and binding by declaration text checked against the C++ type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/framework/PluginHost.h"

namespace {

using fw::PluginHost;
using Int = std::int32_t;

// The test plug-in: a class "Counter" with one word of instance data and an
// extension of Movie with two members that differ only in their result.
int gConstructed = 0;
// Both counters are set to zero by SetUp, so a test reads the calls made since it began.
int gDestroyed = 0;
// Handed to the host by address. The host writes forSystemUse into the record and counterData
// passes the same address back, so the record has static lifetime rather than living inside a
// test.
REALclassDefinition gCounterClass{};
REALclassDefinition gMovieExtension{};

// Finds an object's own word through the class record. The object must be a Counter and the record
// a registered one, because the host looks up the place of the data by it.
Int *counterData(REALobject self) {
    return static_cast<Int *>(REALGetClassData(self, &gCounterClass));
}
// The start value of 7 proves that the constructor ran: a first Add(1) gives 8 and a first Add(3)
// gives 10.
void counterConstructor(REALobject self) {
    ++gConstructed;
    *counterData(self) = 7;
}
void counterDestructor(REALobject) {
    ++gDestroyed;
}
// Returns the new total, not the old one, and changes the object, so the result depends on earlier
// calls.
Int counterAdd(REALobject self, Int by) {
    return *counterData(self) += by;
}
// The tests bind this function but do not call it, so a null string is enough.
REALstring counterName(REALobject) {
    return nullptr;
}
// The unnamed Int is the "track" of the declaration. It is not used, but the C++ type must have it
// to match the text.
bool movieHasToolbox(REALmovie m, Int) {
    return PluginHost::ToolboxMovieOf(m) != nullptr;
}
// Gives the same answer as movieHasToolbox, as 1 or 0. Class, name and parameter are equal too, so
// the result type in the text is all that tells the two members apart.
Int movieHasToolboxAsInteger(REALmovie m, Int) {
    return PluginHost::ToolboxMovieOf(m) ? 1 : 0;
}
// One value for all movies: the accessors ignore the object they are given.
double gPosition = 0;
double moviePosition(REALmovie, std::intptr_t) {
    return gPosition;
}
// Takes the same leading arguments as the getter, with the new value last.
void movieSetPosition(REALmovie, std::intptr_t, double seconds) {
    gPosition = seconds;
}
Int globalAnswer() {
    return 42;
}

// The cast to REALproc drops the function's type, so the compiler cannot compare it with the text
// beside it. Whoever changes a signature must change its declaration as well. The object comes
// first in the C++ function but is not named in the text.
REALmethodDefinition gCounterMethods[] = {
    {reinterpret_cast<REALproc>(&counterAdd), nullptr, "Add(by As Integer) As Integer", 0},
    {reinterpret_cast<REALproc>(&counterName), nullptr, "Name As String", 0},
};
// Two entries with one name and one parameter list. A lookup that went by the name alone would
// find the first for both.
REALmethodDefinition gMovieMethods[] = {
    {reinterpret_cast<REALproc>(&movieHasToolbox), nullptr, "HasToolbox(track As Integer) As Boolean", 0},
    {reinterpret_cast<REALproc>(&movieHasToolboxAsInteger), nullptr,
     "HasToolbox(track As Integer) As Integer", 0},
};
// The getter stands before the setter. "Length" has a null setter, which makes it read-only, and
// borrows the getter of "Position" because its value is not looked at.
REALproperty gMovieProperties[] = {
    {nullptr, "Position", "Double", 0, reinterpret_cast<REALproc>(&moviePosition),
     reinterpret_cast<REALproc>(&movieSetPosition), 0, nullptr, 0, nullptr},
    {nullptr, "Length", "Double", 0, reinterpret_cast<REALproc>(&moviePosition), nullptr, 0, nullptr, 0,
     nullptr},
};
// A global function belongs to no class and takes no object, so its C++ type has just the
// parameters in the text, here none.
REALmethodDefinition gGlobal = {reinterpret_cast<REALproc>(&globalAnswer), nullptr, "Answer As Integer", 0};
// What an older host receives in place of gCounterMethods.
REALmethodDefinitionOld gCounterMethodsOld[] = {
    {reinterpret_cast<REALproc>(&counterAdd), nullptr, "Add(by As Integer) As Integer"},
    {reinterpret_cast<REALproc>(&counterName), nullptr, "Name As String"},
};

// The caller names the function type and nothing checks it against the entry, so the type must be
// the one declared for that name. An unknown name gives a null pointer, which must not be called.
template <class Fn> Fn entry(const char *name) {
    return reinterpret_cast<Fn>(PluginHost::ResolveEntry(name));
}

// Registers the test plug-in the way a plug-in does: through the resolver.
void registerTestPlugin(bool oldLayout) {
    // Clearing the record first removes what the host wrote into it during an earlier test.
    gCounterClass = {};
    gCounterClass.version = kPluginInterfaceVersion;
    gCounterClass.name = "Counter";
    gCounterClass.dataSize = sizeof(Int);
    gCounterClass.constructor = counterConstructor;
    gCounterClass.destructor = counterDestructor;
    // The cast only makes the older array fit the field; the records stay three fields long. The
    // host chooses the layout by its reported version, so a test that passes true has to report an
    // old version before it registers.
    gCounterClass.methods =
        oldLayout ? reinterpret_cast<REALmethodDefinition *>(gCounterMethodsOld) : gCounterMethods;
    gCounterClass.methodCount = 2;
    gMovieExtension = {};
    gMovieExtension.version = kPluginInterfaceVersion;
    gMovieExtension.name = "Movie";
    gMovieExtension.methods = gMovieMethods;
    // gMovieMethods exists only with four fields. With the older layout the count is 0, so the
    // host does not step through it with the wrong record size. The properties are registered in
    // both cases.
    gMovieExtension.methodCount = oldLayout ? 0 : 2;
    gMovieExtension.properties = gMovieProperties;
    gMovieExtension.propertyCount = 2;
    // The version is announced before anything is registered. The order after that shows in
    // host.Methods(): the class, then the extension, then the global function.
    entry<plugin_entry::RegisterPluginVersion>("RegisterPluginVersion")(kPluginInterfaceVersion);
    entry<plugin_entry::PluginRegisterClass>("PluginRegisterClass")(&gCounterClass);
    entry<plugin_entry::PluginRegisterClassExtension>("PluginRegisterClassExtension")(&gMovieExtension);
    entry<plugin_entry::PluginRegisterMethod>("PluginRegisterMethod")(&gGlobal);
}

class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is one object for the whole test program, so registrations left by another test
        // would still be there. TearDown clears them too, for tests that do not use this fixture.
        PluginHost::Instance().ResetRegistrations();
        PluginHost::Instance().SetReportedVersion(2008.0);
        gConstructed = gDestroyed = 0;
    }
    void TearDown() override {
        PluginHost::Instance().ResetRegistrations();
        PluginHost::Instance().SetReportedVersion(2008.0);
    }
    PluginHost &host = PluginHost::Instance();
};

TEST_F(PluginHostTest, RegistersClassesExtensionsAndGlobalsUnderTheirFullText) {
    registerTestPlugin(false);
    EXPECT_EQ(host.PluginVersion(), 9);
    EXPECT_TRUE(host.IsPluginClass("counter")); // class names ignore letter case
    // Movie is only extended by the plug-in, not made by it, so it does not count as a plug-in
    // class.
    EXPECT_FALSE(host.IsPluginClass("Movie"));
    EXPECT_NE(gCounterClass.forSystemUse, 0); // the host wrote where the instance data lies

    // Class and text joined in registration order. A global function has an empty class name, so
    // its key begins with the dot.
    std::vector<std::string> keys;
    for (const auto &m : host.Methods())
        keys.push_back(m.className + "." + m.declaration);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "Counter.Add(by As Integer) As Integer", "Counter.Name As String",
                        "Movie.HasToolbox(track As Integer) As Boolean",
                        "Movie.HasToolbox(track As Integer) As Integer", ".Answer As Integer"}));
    ASSERT_EQ(host.Properties().size(), 2u);

    // An extension of a class nobody made is refused; a second class of one name too.
    REALclassDefinition stray{};
    stray.name = "NoSuchClass";
    stray.methods = gCounterMethods;
    stray.methodCount = 1;
    entry<plugin_entry::PluginRegisterClassExtension>("PluginRegisterClassExtension")(&stray);
    // The name differs from "Counter" in letter case alone and therefore counts as taken.
    stray.name = "COUNTER";
    entry<plugin_entry::PluginRegisterClass>("PluginRegisterClass")(&stray);
    // Still the five from above: neither refused call added its one method.
    EXPECT_EQ(host.Methods().size(), 5u);
}

TEST_F(PluginHostTest, OlderHostsReadThreeFieldMethodRecords) {
    // The version has to be set before the plug-in registers, because the method records are read
    // according to it.
    host.SetReportedVersion(5.8);
    EXPECT_EQ(entry<plugin_entry::REALGetRBVersion>("REALGetRBVersion")(), 5.8);
    registerTestPlugin(true);
    // Finding both members shows that the host stepped by the shorter record: with the wrong step
    // the second entry would start in the middle of a record.
    auto add = host.Bind<Int(REALobject, Int)>("Counter", "Add(by As Integer) As Integer");
    ASSERT_NE(add, nullptr);
    auto name = host.Bind<REALstring(REALobject)>("Counter", "Name As String");
    EXPECT_NE(name, nullptr);
    fw::ObjectRef counter = host.NewObject("Counter");
    // The constructor's 7 plus 1. The call also shows that the address was read from the right
    // field.
    EXPECT_EQ(add(counter.get(), 1), 8);
}

TEST_F(PluginHostTest, BindingChecksTheDeclarationAgainstTheCallersType) {
    registerTestPlugin(false);
    // The two members differ only in their result: each binds to its own function.
    auto asBoolean = host.Bind<bool(REALmovie, Int)>("Movie", "HasToolbox(track As Integer) As Boolean");
    auto asInteger = host.Bind<Int(REALmovie, Int)>("Movie", "HasToolbox(track As Integer) As Integer");
    ASSERT_NE(asBoolean, nullptr);
    ASSERT_NE(asInteger, nullptr);
    // Pointers to different function types cannot be compared directly, so both are cast to plain
    // addresses.
    EXPECT_NE(reinterpret_cast<void *>(asBoolean), reinterpret_cast<void *>(asInteger));

    // A type that does not fit the declaration never gets the address.
    EXPECT_EQ((host.Bind<Int(REALmovie, Int)>("Movie", "HasToolbox(track As Integer) As Boolean")), nullptr);
    // Three misfits in turn: a number of the wrong kind, a plain object where the class wants a
    // movie, and one parameter too few. In each the text is the registered one, so the type alone
    // causes the refusal.
    EXPECT_EQ((host.Bind<bool(REALmovie, double)>("Movie", "HasToolbox(track As Integer) As Boolean")),
              nullptr);
    EXPECT_EQ((host.Bind<bool(REALobject, Int)>("Movie", "HasToolbox(track As Integer) As Boolean")),
              nullptr);
    EXPECT_EQ((host.Bind<bool(REALmovie)>("Movie", "HasToolbox(track As Integer) As Boolean")), nullptr);
    // The text must be exactly the registered one.
    EXPECT_EQ((host.Bind<bool(REALmovie, Int)>("Movie", "HasToolbox(track as Integer) As Boolean")), nullptr);
    // The same text under another class name finds nothing; class and declaration are looked up
    // together.
    EXPECT_EQ((host.Bind<bool(REALmovie, Int)>("MoviePlayer", "HasToolbox(track As Integer) As Boolean")),
              nullptr);

    auto answer = host.BindGlobal<Int()>("Answer As Integer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // For a global function the result type is compared as well: Integer is not handed out as
    // double.
    EXPECT_EQ(host.BindGlobal<double()>("Answer As Integer"), nullptr);

    // What the movie pointer refers to does not matter here, only whether there is one. The first
    // wrapper therefore holds an int and the second holds nothing.
    fw::MovieRef withMovie = PluginHost::WrapMovie(std::make_shared<int>(1));
    fw::MovieRef without = PluginHost::WrapMovie(nullptr);
    EXPECT_TRUE(asBoolean(withMovie.get(), 1));
    EXPECT_EQ(asInteger(without.get(), 1), 0);
    auto getMovie = entry<plugin_entry::getMovieMovie>("getMovieMovie");
    // The plug-in gets the bare address of the object that the wrapper shares, so both ways must
    // lead to the same place.
    EXPECT_EQ(getMovie(withMovie.get()), PluginHost::ToolboxMovieOf(withMovie.get()).get());
    EXPECT_EQ(getMovie(nullptr), nullptr);
}

TEST_F(PluginHostTest, PropertiesGoThroughTheirAccessors) {
    registerTestPlugin(false);
    fw::MovieRef movie = PluginHost::WrapMovie(nullptr);
    // The value passes through movieSetPosition into gPosition and comes back through
    // moviePosition.
    EXPECT_TRUE(host.SetProperty<double>("Movie", "Position", movie.get(), 2.5));
    EXPECT_EQ(host.GetProperty<double>("Movie", "Position", movie.get()), 2.5);
    EXPECT_FALSE(host.SetProperty<double>("Movie", "Length", movie.get(), 1.0)); // read-only
    // A type other than the declared Double gives no value instead of a converted one. An unknown
    // name, below, gives the same answer, so a caller cannot tell the two apart.
    EXPECT_FALSE(host.GetProperty<bool>("Movie", "Position", movie.get()).has_value());
    EXPECT_FALSE(host.GetProperty<double>("Movie", "NoSuch", movie.get()).has_value());
}

TEST_F(PluginHostTest, ObjectsRunTheirConstructorAndDestructorOnce) {
    registerTestPlugin(false);
    {
        fw::ObjectRef counter = host.NewObject("Counter");
        ASSERT_TRUE(counter);
        // A second reference to the same object, not a copy: the constructor count below stays at
        // 1.
        fw::ObjectRef shared = counter;
        auto add = host.Bind<Int(REALobject, Int)>("Counter", "Add(by As Integer) As Integer");
        EXPECT_EQ(add(shared.get(), 3), 10);
        // The host and the plug-in reach the instance data by different calls and must arrive at
        // the same address.
        EXPECT_EQ(PluginHost::ObjectData(counter.get()), static_cast<void *>(counterData(counter.get())));
        EXPECT_EQ(gConstructed, 1);
        EXPECT_EQ(gDestroyed, 0);
    }
    // Both references ended with the block above, yet the destructor ran once, when the last one
    // went.
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_FALSE(host.NewObject("Movie")); // the framework's own classes are not made here
    EXPECT_FALSE(host.NewObject("Nothing"));
}

TEST_F(PluginHostTest, FrameworkValuesForThePlugin) {
    // Strings: exactly the bytes, a length byte in front.
    auto build = entry<plugin_entry::REALBuildString>("REALBuildString");
    // The length is passed along because the text has a zero byte in its middle; measured as a C
    // string it would be two bytes long.
    fw::StringRef text = fw::StringRef::Adopt(build("ab\0c", 4));
    ASSERT_TRUE(text);
    // The count leaves out the leading length byte: a, b, the zero and c make 4.
    EXPECT_EQ(text.get()->mPrivateLength, 4);
    EXPECT_EQ(text.get()->mPrivateStringData[0], 4);
    EXPECT_EQ(PluginHost::StringBytes(text.get()), std::string("ab\0c", 4));
    // Without bytes to copy the answer is null, not an empty string, even though a length was
    // given.
    EXPECT_EQ(build(nullptr, 3), nullptr);

    // Memory blocks: the plug-in's block is the program's MemoryBlock.
    auto newBlock = entry<plugin_entry::newMemoryBlock>("newMemoryBlock");
    fw::MemoryBlockRef block = fw::MemoryBlockRef::Adopt(newBlock(6));
    auto pointer = entry<plugin_entry::memoryBlockGetPtr>("memoryBlockGetPtr");
    // Written straight into the block's memory, with no bounds check: six bytes for a size of six.
    // Reading them back through MemoryBlock shows that it is the same storage and not a copy.
    std::memcpy(pointer(block.get()), "abcdef", 6);
    EXPECT_EQ(PluginHost::MemoryBlockOf(block.get())->ToString(), "abcdef");
    EXPECT_EQ(entry<plugin_entry::memoryBlockGetSize>("memoryBlockGetSize")(block.get()), 6);
    // A negative size gives null; no exception crosses into the plug-in.
    EXPECT_EQ(newBlock(-1), nullptr);

    // Folder items give their path; one too long for the record gives none.
    FSSpec spec;
    auto fsspec = entry<plugin_entry::REALFSSpecFromFolderItem>("REALFSSpecFromFolderItem");
    fw::FolderItemRef item = PluginHost::WrapFolderItem(*fw::FolderItem::FromPath("/tmp/x.mov"));
    EXPECT_TRUE(fsspec(&spec, item.get()));
    EXPECT_STREQ(spec.path, "/tmp/x.mov");
    fw::FolderItemRef longItem =
        PluginHost::WrapFolderItem(*fw::FolderItem::FromPath("/" + std::string(5000, 'a')));
    EXPECT_FALSE(fsspec(&spec, longItem.get()));
    // The record still held "/tmp/x.mov" from the call before. It has to be emptied on refusal, or
    // a caller who ignores the result would use the wrong file.
    EXPECT_STREQ(spec.path, "");

    // Pictures: the host takes the handle (malloc'ed) and keeps RGBA rows.
    auto *handle = static_cast<PictureData *>(std::malloc(sizeof(PictureData)));
    handle->width = 2;
    handle->height = 1;
    // Two pixels of four bytes need 8, so the last 4 bytes of the row are padding that the host
    // has to drop.
    handle->rowBytes = 12; // padded rows
    handle->pixels = static_cast<unsigned char *>(std::calloc(12, 1));
    // Byte 4 is the first byte of the second pixel. It keeps index 4 in the result because padding
    // comes only after the row's pixels.
    handle->pixels[4] = 200;
    auto picture = fw::PictureRef::Adopt(
        entry<plugin_entry::REALBuildPictureFromPicHandle>("REALBuildPictureFromPicHandle")(handle, true));
    const fw::PluginPicture *p = PluginHost::PictureOf(picture.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 2);
    // 2 * 1 * 4 bytes: the padding is gone.
    EXPECT_EQ(p->rgba.size(), 8u);
    EXPECT_EQ(p->rgba[4], 200);
    // Rows too short for the width are refused; so is a width whose four bytes
    // a pixel overflow int (it would wrap to a short row and pass).
    struct BadPicture {
        std::int32_t width, height, rowBytes;
    };
    // Two pixels need 8 bytes and 7 are given. In 32 bits, ((1 << 29) + 1) * 4 is 2^31 + 4 and
    // wraps to a negative number, and 0x7fffffff * 4 wraps to -4; both would pass as shorter than
    // the row. A row length of -8 has the right amount but the wrong sign.
    for (const BadPicture &bad : {BadPicture{2, 1, 7}, BadPicture{(1 << 29) + 1, 1, 12},
                                  BadPicture{0x7fffffff, 3, 0x7ffffffc}, BadPicture{2, 1, -8}}) {
        SCOPED_TRACE(bad.width);
        auto *h = static_cast<PictureData *>(std::malloc(sizeof(PictureData)));
        *h = {bad.width, bad.height, bad.rowBytes, static_cast<unsigned char *>(std::calloc(12, 1))};
        // The pixel buffer has 12 bytes whatever the sizes claim, so the refusal must come before
        // any pixel is copied.
        EXPECT_EQ(
            entry<plugin_entry::REALBuildPictureFromPicHandle>("REALBuildPictureFromPicHandle")(h, true),
            nullptr);
    }

    // "REALenterMovies" answers what the program's hook says.
    auto enter = entry<plugin_entry::REALenterMovies>("REALenterMovies");
    // With no hook set the answer is false. The hook is removed again at the end because the host
    // outlives this test.
    host.SetEnterMoviesHook(nullptr);
    EXPECT_FALSE(enter());
    host.SetEnterMoviesHook([] { return true; });
    EXPECT_TRUE(enter());
    host.SetEnterMoviesHook(nullptr);
}

TEST_F(PluginHostTest, LoadingReportsWhatWentWrong) {
    std::string error;
    EXPECT_FALSE(host.Load("/nonexistent/ReelKit.so", &error));
    EXPECT_FALSE(error.empty());
    // The name leads out of the program's folder through "..", and loading by it has to fail.
    EXPECT_FALSE(host.LoadFromProgramFolder("../x.so", &error));
    EXPECT_EQ(PluginHost::ResolveEntry("NoSuchEntry"), nullptr);
}

TEST(PluginDeclarationTest, ParsesEveryShapeOfDeclaration) {
    using fw::plugin::ParseDeclaration;
    struct Case {
        const char *text;
        bool valid;
        const char *name;
        std::size_t parameters;
        const char *result;
    };
    // Names and result types come back as written: "as integer" gives "integer", not "Integer",
    // while the keyword is accepted in either case. A declaration without a result gives an empty
    // result type, and empty parentheses count as no parameters.
    const Case cases[] = {
        {"MovieChengedQRN", true, "MovieChengedQRN", 0, ""},
        {"GetVolumeQRN as integer", true, "GetVolumeQRN", 0, "integer"},
        {"SaveAsMovieQRN( m As Movie ) as Integer", true, "SaveAsMovieQRN", 1, "Integer"},
        {"SetMovieBoxQRN( left as integer, top as integer, widht as integer, height as integer )", true,
         "SetMovieBoxQRN", 4, ""},
        {"Constructor(a As String, b As String)", true, "Constructor", 2, ""},
        {"Empty() As Double", true, "Empty", 0, "Double"},
        {"Bad(a Integer)", false, "Bad", 0, ""},
        {"Bad(a As Integer", false, "Bad", 1, ""},
        {"Bad As", false, "Bad", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = ParseDeclaration(c.text);
        EXPECT_EQ(d.valid, c.valid);
        // For a refused declaration only the valid flag is compared. The other columns of those
        // rows are not checked.
        if (!c.valid)
            continue;
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.parameterCount, c.parameters);
        EXPECT_EQ(d.resultType, c.result);
    }
    // Evaluated while compiling, so MatchesDeclaration must stay usable in constant expressions.
    // The class is passed on its own because the text does not name the object. REALobject accepts
    // a class name such as ComponentInstanceQRN but not String, which the second assertion shows.
    static_assert(fw::plugin::MatchesDeclaration<Int (*)(REALmovie, REALfolderItem, REALobject)>(
        fw::plugin::ValueType::Movie, "F(a As FolderItem, b As ComponentInstanceQRN) as Integer"));
    static_assert(!fw::plugin::MatchesDeclaration<Int (*)(REALmovie, REALfolderItem, REALobject)>(
        fw::plugin::ValueType::Movie, "F(a As FolderItem, b As String) as Integer"));
}

} // namespace
