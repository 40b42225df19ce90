// One QApplication, the dialog script and failure reporting for the whole executable.
#include "platform/framework/ui/UiTestSupport.h"

VM_UI_TEST_ENVIRONMENT();
