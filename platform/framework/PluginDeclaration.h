#pragma once
// Declaration texts of plug-in members ("Name(a As Integer, b As String) As
// Double") and their check against a C++ function type. The parser and the
// check are constexpr, so a plug-in can prove at compile time that each of
// its functions matches the text it registers, and the host checks the same
// at run time before it casts a registered address to the caller's type.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/framework/AsciiCase.h"
#include "platform/framework/PluginRecords.h"

namespace fw::plugin {

// The value types a member can take and give. Object is an instance of a
// class a plug-in registered; None is "no value" (a method without result).
enum class ValueType {
    Invalid,
    None,
    Integer,
    Double,
    Boolean,
    String,
    MemoryBlock,
    Picture,
    Movie,
    MoviePlayer,
    FolderItem,
    Object
};

// The type a type name stands for; any name that is not one of the
// framework's own types names a plug-in class (Object).
constexpr ValueType TypeOfName(std::string_view name) {
    struct Named {
        std::string_view name;
        ValueType type;
    };
    constexpr Named kNames[] = {
        {"Integer", ValueType::Integer},
        {"Double", ValueType::Double},
        {"Boolean", ValueType::Boolean},
        {"String", ValueType::String},
        {"MemoryBlock", ValueType::MemoryBlock},
        {"Picture", ValueType::Picture},
        {"Movie", ValueType::Movie},
        {"MoviePlayer", ValueType::MoviePlayer},
        {"FolderItem", ValueType::FolderItem},
    };
    if (name.empty())
        return ValueType::Invalid;
    for (const Named &n : kNames)
        if (EqualsIgnoringCase(n.name, name))
            return n.type;
    return ValueType::Object;
}

inline constexpr std::size_t kMaxParameters = 12;

struct Declaration {
    bool valid = false;
    std::string_view name;
    std::size_t parameterCount = 0;
    std::array<std::string_view, kMaxParameters> parameterNames{};
    std::array<std::string_view, kMaxParameters> parameterTypes{};
    std::string_view resultType; // empty: no result
};

namespace detail {

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    constexpr void skipBlanks() {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
    }
    constexpr std::string_view name() {
        skipBlanks();
        const std::size_t start = at;
        while (at < text.size() && IsNameChar(text[at]))
            ++at;
        return text.substr(start, at - start);
    }
    constexpr bool take(char c) {
        skipBlanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    constexpr bool atEnd() {
        skipBlanks();
        return at == text.size();
    }
    // "As Type": the type's name, empty when the next word is not "As".
    constexpr std::string_view asType() {
        const std::size_t saved = at;
        if (EqualsIgnoringCase(name(), "As")) {
            const std::string_view type = name();
            if (!type.empty())
                return type;
        }
        at = saved;
        return {};
    }
};

} // namespace detail

// Parses "Name", "Name As T", "Name(p As T, …)" and "Name(…) As T"; blanks
// around the parts and the letter case of "As" are free.
constexpr Declaration ParseDeclaration(std::string_view text) {
    Declaration d;
    detail::Cursor c{text};
    d.name = c.name();
    if (d.name.empty())
        return d;
    if (c.take('(')) {
        if (!c.take(')')) {
            for (;;) {
                if (d.parameterCount == kMaxParameters)
                    return d;
                const std::string_view name = c.name();
                const std::string_view type = c.asType();
                if (name.empty() || type.empty())
                    return d;
                d.parameterNames[d.parameterCount] = name;
                d.parameterTypes[d.parameterCount] = type;
                ++d.parameterCount;
                if (c.take(')'))
                    break;
                if (!c.take(','))
                    return d;
            }
        }
    }
    d.resultType = c.asType();
    d.valid = c.atEnd();
    return d;
}

// The framework type a C++ parameter or result type carries.
template <class T> constexpr ValueType TypeOf() {
    if constexpr (std::is_void_v<T>)
        return ValueType::None;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return ValueType::Integer;
    else if constexpr (std::is_same_v<T, double>)
        return ValueType::Double;
    else if constexpr (std::is_same_v<T, bool>)
        return ValueType::Boolean;
    else if constexpr (std::is_same_v<T, REALstring>)
        return ValueType::String;
    else if constexpr (std::is_same_v<T, REALmemoryBlock>)
        return ValueType::MemoryBlock;
    else if constexpr (std::is_same_v<T, REALpicture>)
        return ValueType::Picture;
    else if constexpr (std::is_same_v<T, REALmovie>)
        return ValueType::Movie;
    else if constexpr (std::is_same_v<T, REALmoviePlayer>)
        return ValueType::MoviePlayer;
    else if constexpr (std::is_same_v<T, REALfolderItem>)
        return ValueType::FolderItem;
    else if constexpr (std::is_same_v<T, REALobject>)
        return ValueType::Object;
    else
        return ValueType::Invalid;
}

// The C++ shape of a member: its result and argument types.
template <class Fn> struct Signature;
template <class R, class... A> struct Signature<R(A...)> {
    static constexpr ValueType result = TypeOf<R>();
    static constexpr std::size_t count = sizeof...(A);
    static constexpr std::array<ValueType, sizeof...(A) + 1> arguments{TypeOf<A>()..., ValueType::None};
};
template <class R, class... A> struct Signature<R (*)(A...)> : Signature<R(A...)> {};

// Whether a function of type Fn implements the declaration text for the given
// receiver: a method of a class or extension takes its receiver first (self
// is the type the class name stands for), a global method has self None.
// A declared plug-in class matches a REALobject; isPluginClass, when given,
// also decides whether the name is one (the host knows its classes).
template <class Fn>
constexpr bool MatchesDeclaration(ValueType self, std::string_view declaration,
                                  bool (*isPluginClass)(std::string_view) = nullptr) {
    using S = Signature<Fn>;
    const Declaration d = ParseDeclaration(declaration);
    if (!d.valid)
        return false;
    const std::size_t first = self == ValueType::None ? 0 : 1;
    if (S::count != first + d.parameterCount)
        return false;
    if (first == 1 && S::arguments[0] != self)
        return false;
    auto matches = [&](ValueType actual, std::string_view declared) {
        const ValueType want = declared.empty() ? ValueType::None : TypeOfName(declared);
        if (want != actual || want == ValueType::Invalid)
            return false;
        return want != ValueType::Object || !isPluginClass || isPluginClass(declared);
    };
    for (std::size_t i = 0; i < d.parameterCount; ++i)
        if (!matches(S::arguments[first + i], d.parameterTypes[i]))
            return false;
    return matches(S::result, d.resultType);
}

// Property accessors: the getter takes the receiver and the record's param
// word and gives the value; the setter takes both and the new value.
template <class Fn> struct AccessorShape { static constexpr bool getter = false, setter = false; };
template <class R, class Self> struct AccessorShape<R (*)(Self, std::intptr_t)> {
    static constexpr bool getter = true, setter = false;
    static constexpr ValueType self = TypeOf<Self>(), value = TypeOf<R>();
};
template <class V, class Self> struct AccessorShape<void (*)(Self, std::intptr_t, V)> {
    static constexpr bool getter = false, setter = true;
    static constexpr ValueType self = TypeOf<Self>(), value = TypeOf<V>();
};

template <class Fn> constexpr bool MatchesGetter(ValueType self, std::string_view typeName) {
    using A = AccessorShape<Fn>;
    if constexpr (A::getter)
        return A::self == self && A::value == TypeOfName(typeName) && A::value != ValueType::Object;
    else
        return false;
}
template <class Fn> constexpr bool MatchesSetter(ValueType self, std::string_view typeName) {
    using A = AccessorShape<Fn>;
    if constexpr (A::setter)
        return A::self == self && A::value == TypeOfName(typeName) && A::value != ValueType::Object;
    else
        return false;
}

} // namespace fw::plugin
