#pragma once
// The framework's exception types. Failures inside the framework are typed
// exceptions that pass to the caller; the program's own failures are values.
#include <stdexcept>
#include <string>

namespace fw {

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string &message = "RuntimeException")
        : std::runtime_error(message) {}
};

#define FW_DECLARE_EXCEPTION(Name)                                                                           \
    class Name : public RuntimeException {                                                                   \
    public:                                                                                                  \
        explicit Name(const std::string &message = #Name) : RuntimeException(message) {}                     \
    }

FW_DECLARE_EXCEPTION(NilObjectException);
FW_DECLARE_EXCEPTION(OutOfBoundsException);
FW_DECLARE_EXCEPTION(IllegalCastException);
FW_DECLARE_EXCEPTION(TypeMismatchException);
FW_DECLARE_EXCEPTION(KeyNotFoundException);
FW_DECLARE_EXCEPTION(ShellNotRunningException);
FW_DECLARE_EXCEPTION(IOException);
FW_DECLARE_EXCEPTION(UnsupportedFormatException);

#undef FW_DECLARE_EXCEPTION

// Throws NilObjectException when a required object is missing.
template <typename P> inline P &requireObject(P &p, const char *what = "NilObjectException") {
    if (!p)
        throw NilObjectException(what);
    return p;
}

} // namespace fw
