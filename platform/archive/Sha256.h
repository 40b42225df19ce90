#pragma once
// SHA-256 of data that arrives piece by piece, and the comparison of a sum
// with a pinned one written as 64 hexadecimal digits (letter case and blanks
// around it ignored).
#include <memory>
#include <string>
#include <string_view>

namespace archive {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Add(std::string_view data);
    // The sum of everything added, as 64 lower-case hexadecimal digits.
    std::string HexDigest() const;

    // Whether pinned (as above) names the same sum as digest.
    static bool Matches(const std::string &pinned, const std::string &digest);
    // Whether text is a well-formed sum (64 hexadecimal digits, blanks around ignored).
    static bool IsWellFormed(const std::string &text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace archive
