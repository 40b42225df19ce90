#pragma once
// Another user's move at the worst moment, for tests of code that must not
// look a name up twice. The test program takes over the C library's calls
// that read a link (readlink, readlinkat) and that make a folder (mkdir,
// mkdirat): while a move is armed, the matching call runs it first, then does
// its own work as the C library would. So a test can change a name right
// between the code's look at it and its use, every time. Only the test
// programs that link the target vm_test_name_race (tests/CMakeLists.txt) take
// the calls over; unarmed, the calls behave as ever.
#include <functional>
#include <string>

namespace vmtest {

// move runs right before the next call that reads a link.
void BeforeNextLinkRead(std::function<void()> move);
// move runs right before the next call that makes a folder whose last name is
// name.
void BeforeFolderMade(std::string name, std::function<void()> move);
// Whether the move armed last has run; one that has not is disarmed.
bool MoveRan();

} // namespace vmtest
