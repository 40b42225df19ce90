/*
 * Expands the UI support header's environment macro at file scope, outside any test.
 */
#include "platform/framework/ui/UiTestSupport.h"

VM_UI_TEST_ENVIRONMENT();
