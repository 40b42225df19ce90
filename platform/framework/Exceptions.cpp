#include "platform/framework/Exceptions.h"
