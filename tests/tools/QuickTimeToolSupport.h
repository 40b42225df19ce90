#pragma once
// The QuickTime tool's tests: the plug-in it runs, found in the build's
// application folder as the program finds it in its own, and atom containers
// carried between the movie toolbox and the plug-in's QTAtomContainerQRN.
#include "platform/framework/PluginHost.h"
#include "platform/quicktime/AtomContainer.h"
#include "tools/VI3ZARUzirezuPlugin.h"

namespace qttool {

// The plug-in's members (the test fails when they cannot be loaded).
const tools::ReelKitMembers &ReelKit();
// A new QTAtomContainerQRN holding a copy of container.
fw::ObjectRef PluginContainer(const qt::QTAtomContainer &container);
// A copy of what a QTAtomContainerQRN holds, read through its members.
qt::QTAtomContainer ToolboxContainer(REALobject container);

} // namespace qttool
