/*
 * Points the program's folder at the built application for the whole test run, loads the plug-in's
 * members on demand, and copies atom trees between the movie toolbox and the plug-in. Both copies
 * walk depth first from atom 0, the root on either side, and insert an atom before its children,
 * because the children need the number the insert returns as their parent. The folder has to be
 * set before the first load, which looks for the plug-in there.
 */
#include "QuickTimeToolSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/framework/WellKnownFolders.h"

namespace qttool {

namespace {

// Every test of this program runs as if it were the program in the build's
// application folder, beside the plug-in.
class ProgramFolder : public ::testing::Environment {
public:
    void SetUp() override {
        fw::SpecialFolder::SetExecutableFile(
            fw::FolderItem::FromPath(VIDMORI_APP_DIR "/Vidmori.app/Contents/MacOS/vidmori"));
    }
    void TearDown() override { fw::SpecialFolder::SetExecutableFile(std::nullopt); }
};
// Googletest owns and deletes the registered environment, so nothing here frees it; the variable
// exists to make the registration run during static initialisation.
[[maybe_unused]] ::testing::Environment *const programFolder =
    ::testing::AddGlobalTestEnvironment(new ProgramFolder);

} // namespace

const tools::ReelKitMembers &ReelKit() {
    std::string error;
    const tools::ReelKitMembers *members = tools::LoadReelKit(error);
    if (!members) {
        ADD_FAILURE() << error;
        // A reference must be returned even after a failure, so this empty set is static and
        // outlives the call.
        static const tools::ReelKitMembers none;
        return none;
    }
    return *members;
}

fw::ObjectRef PluginContainer(const qt::QTAtomContainer &container) {
    const tools::ReelKitMembers &rk = ReelKit();
    fw::ObjectRef object = fw::PluginHost::Instance().NewObject("QTAtomContainerQRN");
    std::function<void(qt::QTAtom, std::int32_t)> copy = [&](qt::QTAtom from, std::int32_t to) {
        for (qt::QTAtom a = container.QTNextChildAnyType(from, 0); a;
             a = container.QTNextChildAnyType(from, a)) {
            qt::QTAtomType type = 0;
            qt::QTAtomID id = 0;
            container.QTGetAtomTypeAndID(a, type, id);
            const auto data = container.QTGetAtomDataPtr(a);
            fw::MemoryBlockRef block;
            // An atom without data and one with empty data both go over with size 0 and a null
            // block.
            if (data && !data->empty()) {
                auto bytes = std::make_shared<fw::MemoryBlock>(data->size());
                std::memcpy(bytes->Data(), data->data(), data->size());
                block = fw::PluginHost::WrapMemoryBlock(bytes);
            }
            const std::int32_t size = data ? static_cast<std::int32_t>(data->size()) : 0;
            copy(a, rk.QTInsertChild(object.get(), to, static_cast<std::int32_t>(type), id, 0, size,
                                     block.get()));
        }
    };
    copy(0, 0);
    return object;
}

qt::QTAtomContainer ToolboxContainer(REALobject object) {
    const tools::ReelKitMembers &rk = ReelKit();
    qt::QTAtomContainer container;
    std::function<void(std::int32_t, qt::QTAtom)> copy = [&](std::int32_t from, qt::QTAtom to) {
        for (std::int32_t a = rk.QTNextChildAnyType(object, from, 0); a;
             a = rk.QTNextChildAnyType(object, from, a)) {
            const fw::MemoryBlockRef block = fw::MemoryBlockRef::Adopt(rk.QTGetAtomDataPtr(object, a));
            const fw::MemoryBlockPtr data = fw::PluginHost::MemoryBlockOf(block.get());
            // This only views the block's memory, so block and data must live until the insert
            // below is done. Without a block it stays nullopt, which makes an atom with no data.
            std::optional<std::string_view> bytes;
            if (data)
                bytes = std::string_view(reinterpret_cast<const char *>(data->Data()), data->Size());
            copy(a, container.QTInsertChild(to, static_cast<qt::QTAtomType>(rk.QTGetAtomType(object, a)),
                                            rk.QTGetAtomID(object, a), 0, bytes));
        }
    };
    copy(0, 0);
    return container;
}

} // namespace qttool
